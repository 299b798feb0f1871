#pragma once

// A trace of four signals and a drive axis written by the support library's writer, with a
// comment and one label, and the changes of its extension that read full names out of step:
// where each lies follows from the file layout (little-endian, field after field).

#include "libQ7Plc/ScopelixQ5Data.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fullnametrace {

constexpr unsigned kSamples = 3;
constexpr std::size_t kIos = 4;

// The full names: the IOs (two analog, two digital), then the axis.
inline const std::vector<std::string>& fullNames()
{
    static const std::vector<std::string> names { "Speed", "\xC3\x96ltemperatur", "Gear", "Brake",
        "SpindleDrivePositionAxis" };
    return names;
}

// The short names of the header: entry k of its list (the IOs, the axes) is written as the first
// 20 - d characters of its full name and the d digits of k, entry 0 of each as its first 20.
inline const std::vector<std::string>& shortNames()
{
    static const std::vector<std::string> names { "Speed", "\xC3\x96ltemperatur1", "Gear2",
        "Brake3", "SpindleDrivePosition" };
    return names;
}

// Sample i of IO k, and of series s of the axis.
inline double ioValue(std::size_t k, unsigned i)
{
    return 10.0 * double(k + 1) + i;
}
inline double axisValue(unsigned s, unsigned i)
{
    return 100.0 + 10.0 * s + i;
}

inline void fill(NVirdak::NLibQ7Plc::CScopelixQ5Data& trace)
{
    using namespace NVirdak::NLibQ7Plc;
    for (unsigned i = 0; i < kSamples; ++i)
        trace.poGetIoTime()->poGetValues()->push_back(0.5 * i);
    for (std::size_t k = 0; k < kIos; ++k) {
        auto* io = new CScopelixQ5Io(
            k < 2 ? CScopelixQ5Io::eTypeAnalog : CScopelixQ5Io::eTypeDigital);
        io->SetName(CScopelixQ5String(fullNames()[k]));
        for (unsigned i = 0; i < kSamples; ++i)
            io->poGetValues()->push_back(ioValue(k, i));
        trace.Add(io);
    }
    auto* axis = new CScopelixQ5Axis();
    axis->SetName(CScopelixQ5String(fullNames()[kIos]));
    axis->SetSamples(kSamples);
    for (unsigned s = 0; s < CScopelixQ5Axis::kSeries; ++s) {
        for (unsigned i = 0; i < kSamples; ++i)
            axis->oSeries(s)[i] = axisValue(s, i);
    }
    trace.Add(axis);
    trace.SetFileComment("comment");
    CLabel label;
    label.m_dNumber1 = 1.5;
    label.m_dNumber2 = 2.5;
    label.m_strText2 = "note";
    label.m_strText1 = "Marker";
    trace.poGetLabelList()->push_back(label);
}

// Offsets in the written bytes: the header (the counts, 22 bytes an IO, 21 an axis), 8 bytes a
// value in a record of the time, the IOs and seven series, then the extension: its version, the
// comment "comment", the label count, the label (of version 1: its version, two numbers, text 2
// "note", the flag, text 1 "Marker", the font height), the full names, the boolean count and
// the file information.
constexpr std::size_t kExtension = 2 + 2 + kIos * 22 + 2 + 21 + kSamples * 8 * (1 + kIos + 7);
constexpr std::size_t kLabelVersion = kExtension + 4 + (4 + 2 * 7) + 4;
constexpr std::size_t kLabel = 4 + 8 + 8 + (4 + 2 * 4) + 1 + (4 + 2 * 6) + 4;
// Where the length of full name k starts; fullName(5) is where the boolean count starts.
inline std::size_t fullName(std::size_t k)
{
    std::size_t at = kLabelVersion + kLabel;
    for (std::size_t j = 0; j < k; ++j)
        at += 4 + 2 * fullNames()[j].size();
    return at;
}
inline std::size_t information()
{
    return fullName(fullNames().size()) + 4;
}

inline std::string patched(std::string bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

struct Change
{
    const char* name;
    std::string bytes;
    // The full names the signals take: the first `taken` are full, the others the header's.
    std::size_t taken;
    // Whether the extension was read whole; else where the reading stopped inside it, cut or
    // damaged.
    bool whole;
    bool cut;
};

// plain: the bytes of the ".dat" the writer wrote.
inline std::vector<Change> changes(const std::string& plain)
{
    return {
        { "the extension read whole", plain, 5, true, false },
        // Speed's name takes Oeltemperatur's length and name with it: every name after it is
        // read from its neighbour's bytes.
        { "the first full name's length 20", patched(plain, fullName(0), 20), 0, false, false },
        { "the first full name's length 1", patched(plain, fullName(0), 1), 0, false, false },
        // Read as version 0, the label leaves its text 1 to be read as Speed's name and its font
        // height as Oeltemperatur's length.
        { "the label's version word 0", patched(plain, kLabelVersion, 0), 0, false, false },
        // Gear's name runs over Brake's and into the axis's: the two names before it are in step.
        { "the third full name's length 20", patched(plain, fullName(2), 20), 2, false, false },
        { "file information of version 3", patched(plain, information(), 3), 5, false, false },
        // A file cut inside Brake's name: the names before the cut are whole and in step.
        { "cut inside the fourth full name", plain.substr(0, fullName(3) + 6), 3, false, true },
    };
}

} // namespace fullnametrace
