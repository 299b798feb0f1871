#pragma once

// One CAN frame as the MDF reader delivers it and the text trace converters build it.

#include <boost/container/static_vector.hpp>

#include <chrono>
#include <cstdint>

namespace mdf {

struct CANRecord
{
    // Nanoseconds since 1970-01-01 (MDF: the file's start time plus the frame's time).
    std::chrono::nanoseconds TimeStamp{0};
    std::uint8_t BusChannel = 0;
    std::uint32_t ID = 0;
    // Extended (29-bit) identifier.
    bool IDE = false;
    std::uint8_t DLC = 0;
    // Payload length in bytes.
    std::uint8_t DataLength = 0;
    // Transmitted (true) or received.
    bool Dir = false;
    // CAN FD frame, and bit rate switch.
    bool EDL = false;
    bool BRS = false;
    boost::container::static_vector<std::uint8_t, 64> DataBytes;
};

} // namespace mdf
