#pragma once

// A trace of four signals and a drive axis written by the support library's writer, with a
// comment and one label, and the changes of its extension that read full names out of step:
// where each lies follows from the file layout (little-endian, field after field). The trace is
// written with one of two sets of full names.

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

// The same signals with the second IO's full name longer than its short name shows: 30
// characters, of which the header holds the first 19 and the digit 1.
inline const std::vector<std::string>& longFullNames()
{
    static const std::vector<std::string> names { "Speed", "Oeltemperatur_Motor_links_vorn", "Gear",
        "Brake", "SpindleDrivePositionAxis" };
    return names;
}

inline const std::vector<std::string>& longShortNames()
{
    static const std::vector<std::string> names { "Speed", "Oeltemperatur_Motor1", "Gear2",
        "Brake3", "SpindleDrivePosition" };
    return names;
}

// names: the full names of the IOs, then of the axis.
inline void fill(NVirdak::NLibQ7Plc::CScopelixQ5Data& trace, const std::vector<std::string>& names)
{
    using namespace NVirdak::NLibQ7Plc;
    for (unsigned i = 0; i < kSamples; ++i)
        trace.poGetIoTime()->poGetValues()->push_back(0.5 * i);
    for (std::size_t k = 0; k < kIos; ++k) {
        auto* io = new CScopelixQ5Io(
            k < 2 ? CScopelixQ5Io::eTypeAnalog : CScopelixQ5Io::eTypeDigital);
        io->SetName(CScopelixQ5String(names[k]));
        for (unsigned i = 0; i < kSamples; ++i)
            io->poGetValues()->push_back(ioValue(k, i));
        trace.Add(io);
    }
    auto* axis = new CScopelixQ5Axis();
    axis->SetName(CScopelixQ5String(names[kIos]));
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

inline void fill(NVirdak::NLibQ7Plc::CScopelixQ5Data& trace)
{
    fill(trace, fullNames());
}

// Offsets in the written bytes: the header (the counts, 22 bytes an IO, 21 an axis), 8 bytes a
// value in a record of the time, the IOs and seven series, then the extension: its version, the
// comment "comment", the label count, the label (of version 1: its version, two numbers, text 2
// "note", the flag, text 1 "Marker", the font height), the full names, the boolean count and
// the file information.
constexpr std::size_t kExtension = 2 + 2 + kIos * 22 + 2 + 21 + kSamples * 8 * (1 + kIos + 7);
constexpr std::size_t kLabelVersion = kExtension + 4 + (4 + 2 * 7) + 4;
constexpr std::size_t kLabel = 4 + 8 + 8 + (4 + 2 * 4) + 1 + (4 + 2 * 6) + 4;
// Where the length of full name k starts in a trace of those names; fullName(5) is where the
// boolean count starts.
inline std::size_t fullName(std::size_t k, const std::vector<std::string>& names)
{
    std::size_t at = kLabelVersion + kLabel;
    for (std::size_t j = 0; j < k; ++j)
        at += 4 + 2 * names[j].size();
    return at;
}
inline std::size_t fullName(std::size_t k)
{
    return fullName(k, fullNames());
}
inline std::size_t information(const std::vector<std::string>& names)
{
    return fullName(names.size(), names) + 4;
}
inline std::size_t information()
{
    return information(fullNames());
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

// plain: the bytes of the ".dat" the writer wrote of the long names. A short name shows only the
// first 20 - d characters of a longer full name: Oeltemperatur's length misread as 19 or more
// still reads a name of the 19 characters its short name shows, and the axis's as 20 or more the
// 20 of its own. Such a name's end shows only where the reading after it keeps in step.
inline std::vector<Change> longNameChanges(const std::string& plain)
{
    const std::vector<std::string>& names = longFullNames();
    const std::size_t second = fullName(1, names);
    return {
        { "the second full name's length 30, as written", plain, 5, true, false },
        // Gear's length is read from the name's own characters 19 and 20, 20 and 21, 28 and 29,
        // from its last one and Gear's length, or, after a control character (the low half of
        // Gear's length), from the high half and Gear's G: each a count beyond the file.
        { "the second full name's length 19", patched(plain, second, 19), 1, false, false },
        { "the second full name's length 20", patched(plain, second, 20), 1, false, false },
        { "the second full name's length 28", patched(plain, second, 28), 1, false, false },
        { "the second full name's length 29", patched(plain, second, 29), 1, false, false },
        { "the second full name's length 31", patched(plain, second, 31), 1, false, false },
        // Gear's name reads in step after it and is what Gear2 was made from: Oeltemperatur's
        // end is where its length says.
        { "cut inside the fourth full name", plain.substr(0, fullName(3, names) + 6), 3, false,
            true },
        // The reading goes on past the names, through the boolean list: the axis's end is too.
        { "file information of version 3", patched(plain, information(names), 3), 5, false, false },
        // The reading stops right after the axis's name: where it ends is not shown.
        { "the boolean count beyond the file", patched(plain, fullName(5, names), 1000000), 4,
            false, false },
        // Read as 23 characters (its short name shows 20), the axis's name leaves its last one
        // and the boolean count's low half to be read as a count of 115 entries.
        { "the last full name's length 23", patched(plain, fullName(4, names), 23), 4, false,
            false },
        // Read one, two or twelve characters too long, the axis's name ends in zeros: the
        // boolean count's (and, twelve too long, the file information's version, project, period
        // and run time). The count is then read from zeros as 0, a boolean list read whole, and
        // the file information out of step, up to a user name's length read from the name's
        // characters. No short name shows a zero character.
        { "the last full name's length 25", patched(plain, fullName(4, names), 25), 4, false,
            false },
        { "the last full name's length 26", patched(plain, fullName(4, names), 26), 4, false,
            false },
        { "the last full name's length 36", patched(plain, fullName(4, names), 36), 4, false,
            false },
    };
}

} // namespace fullnametrace
