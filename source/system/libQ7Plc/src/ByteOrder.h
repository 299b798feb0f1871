#pragma once

#include "libQ7Plc/ScopelixQ5List.h" // FileRead

#include <boost/endian/conversion.hpp>

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <type_traits>

namespace NVirdak {
namespace NLibQ7Plc {

// The little-endian encodings of the native trace files: 16- and 32-bit unsigned integers and
// IEEE 754 doubles. Every field of the files is read and written through these.

template <typename T> inline void StoreLittle(unsigned char* p, T value)
{
    if constexpr (std::is_same_v<T, double>) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        boost::endian::store_little_u64(p, bits);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        boost::endian::store_little_u32(p, value);
    } else {
        static_assert(std::is_same_v<T, std::uint16_t>, "a field of the native trace files");
        boost::endian::store_little_u16(p, value);
    }
}

template <typename T> inline T tLoadLittle(const unsigned char* p)
{
    if constexpr (std::is_same_v<T, double>) {
        const std::uint64_t bits = boost::endian::load_little_u64(p);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return boost::endian::load_little_u32(p);
    } else {
        static_assert(std::is_same_v<T, std::uint16_t>, "a field of the native trace files");
        return boost::endian::load_little_u16(p);
    }
}

template <typename T> inline void WriteLittle(std::ostream* stream, T value)
{
    unsigned char bytes[sizeof(T)];
    StoreLittle<T>(bytes, value);
    stream->write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Throws like FileRead when the data ends early.
template <typename T> inline T tReadLittle(std::istream* stream)
{
    unsigned char bytes[sizeof(T)];
    FileRead(stream, bytes, sizeof bytes);
    return tLoadLittle<T>(bytes);
}

} // namespace NLibQ7Plc
} // namespace NVirdak
