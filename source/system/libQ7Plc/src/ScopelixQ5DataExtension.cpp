#include "libQ7Plc/ScopelixQ5DataExtension.h"

#include "ByteOrder.h"
#include "StreamSize.h"
#include "libQ7Plc/QorSystemInfo.h"
#include "libQ7Plc/ScopelixQ5Data.h"
#include "libQ7Plc/StringCi.h"
#include "libQ7Plc/StringHelpers.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull; // 1970-01-01 in file time
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600ll;
// Strings are read in pieces, so that a count beyond the end of the data fails at the end of the
// data instead of allocating what the count claims.
constexpr std::uint32_t kStringChunkUnits = 1u << 15;

// The smallest record of a label (one of an unknown version: its version, which ends the reading)
// and of a boolean entry (two empty strings, the bit number and the flag).
constexpr std::uint64_t kLabelMinBytes = 4;
constexpr std::uint64_t kBooleanEntryMinBytes = 4 + 4 + 4 + 1;

// A count whose records would take more bytes than the whole file holds does not come from a
// file that was merely cut short: the extension is damaged. (A stream that cannot tell its length
// is read until its data end.)
void CheckCount(std::istream* stream, std::uint32_t count, std::uint64_t bytesEach,
                const char* what)
{
    if (bLongerThanStream(stream, count * bytesEach))
        throw std::runtime_error(std::to_string(count) + " " + what
                                 + " would take more bytes than the whole file holds");
}

} // namespace

// ---------------------------------------------------------------------------------------------

CScopelixQ5ExtensionBase::~CScopelixQ5ExtensionBase() = default;

void CScopelixQ5ExtensionBase::WriteUlong(std::ostream* stream, std::uint32_t value)
{
    WriteLittle<std::uint32_t>(stream, value);
}

std::uint32_t CScopelixQ5ExtensionBase::ulReadUlong(std::istream* stream)
{
    return tReadLittle<std::uint32_t>(stream);
}

void CScopelixQ5ExtensionBase::WriteDouble(std::ostream* stream, double value)
{
    WriteLittle<double>(stream, value);
}

double CScopelixQ5ExtensionBase::dReadDouble(std::istream* stream)
{
    return tReadLittle<double>(stream);
}

void CScopelixQ5ExtensionBase::WriteBoolean(std::ostream* stream, bool value)
{
    stream->put(value ? 1 : 0);
}

bool CScopelixQ5ExtensionBase::bReadBoolean(std::istream* stream)
{
    unsigned char byte;
    FileRead(stream, &byte, 1);
    return byte != 0;
}

void CScopelixQ5ExtensionBase::WriteString(std::ostream* stream, const std::string& text)
{
    const CWString wide = strToWString(text);
    WriteUlong(stream, static_cast<std::uint32_t>(wide.size()));
    std::vector<unsigned char> bytes(2 * wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i)
        StoreLittle<std::uint16_t>(bytes.data() + 2 * i, wide[i]);
    stream->write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
}

std::string CScopelixQ5ExtensionBase::strReadString(std::istream* stream)
{
    std::uint32_t remaining = ulReadUlong(stream);
    CheckCount(stream, remaining, 2, "characters of a text");
    CWString wide;
    std::vector<unsigned char> bytes;
    while (remaining > 0) {
        const std::uint32_t units = std::min(remaining, kStringChunkUnits);
        bytes.resize(2 * static_cast<std::size_t>(units));
        FileRead(stream, bytes.data(), 2 * units);
        for (std::uint32_t i = 0; i < units; ++i)
            wide.push_back(static_cast<char16_t>(tLoadLittle<std::uint16_t>(bytes.data() + 2 * i)));
        remaining -= units;
    }
    return strToString(wide);
}

// ---------------------------------------------------------------------------------------------

CUnknownLabelVersion::CUnknownLabelVersion(std::uint32_t version)
    : std::runtime_error("a label of version " + std::to_string(version))
    , m_ulVersion(version)
{
}

CUnknownLabelVersion::~CUnknownLabelVersion() = default;

CLabel::~CLabel() = default;

void CLabel::SetFontHeight(int height)
{
    m_iFontHeight = std::max(height, 1);
}

void CLabel::Write(std::ostream* stream) const
{
    WriteUlong(stream, 1);
    WriteDouble(stream, m_dNumber1);
    WriteDouble(stream, m_dNumber2);
    WriteString(stream, m_strText2);
    WriteBoolean(stream, m_bFlag);
    WriteString(stream, m_strText1);
    WriteUlong(stream, static_cast<std::uint32_t>(m_iFontHeight));
}

void CLabel::Read(std::istream* stream)
{
    const std::uint32_t version = ulReadUlong(stream);
    if (version != 0 && version != 1)
        throw CUnknownLabelVersion(version);
    m_dNumber1 = dReadDouble(stream);
    m_dNumber2 = dReadDouble(stream);
    m_strText2 = strReadString(stream);
    m_bFlag = bReadBoolean(stream);
    if (version == 1) {
        m_strText1 = strReadString(stream);
        m_iFontHeight = static_cast<int>(ulReadUlong(stream));
    } else {
        m_strText1.clear();
        m_iFontHeight = 10;
    }
}

CLabelList::~CLabelList() = default;

void CLabelList::Write(std::ostream* stream) const
{
    WriteUlong(stream, static_cast<std::uint32_t>(size()));
    for (const CLabel& label : *this)
        label.Write(stream);
}

void CLabelList::Read(std::istream* stream)
{
    clear();
    const std::uint32_t count = ulReadUlong(stream);
    CheckCount(stream, count, kLabelMinBytes, "labels");
    for (std::uint32_t i = 0; i < count; ++i) {
        CLabel label;
        label.Read(stream);
        push_back(label);
    }
}

CBooleanListEntry::CBooleanListEntry(const std::string& booleanName, const std::string& digitalName,
                                     std::uint32_t bitNumber, bool negate)
    : m_strBooleanName(booleanName)
    , m_strDigitalName(digitalName)
    , m_ulBitNumber(bitNumber)
    , m_bNegate(negate)
{
}

CBooleanListEntry::~CBooleanListEntry() = default;

void CBooleanListEntry::Write(std::ostream* stream) const
{
    WriteString(stream, m_strBooleanName);
    WriteString(stream, m_strDigitalName);
    WriteUlong(stream, m_ulBitNumber);
    WriteBoolean(stream, m_bNegate);
}

void CBooleanListEntry::Read(std::istream* stream)
{
    m_strBooleanName = strReadString(stream);
    m_strDigitalName = strReadString(stream);
    m_ulBitNumber = ulReadUlong(stream);
    m_bNegate = bReadBoolean(stream);
}

CBooleanList::~CBooleanList() = default;

void CBooleanList::GetIoNames(std::vector<std::string>* names) const
{
    for (const CBooleanListEntry& entry : *this)
        names->push_back(entry.strGetBooleanName());
}

const CBooleanListEntry* CBooleanList::poGetEntry(const std::string& name) const
{
    for (const CBooleanListEntry& entry : *this) {
        if (bCompareNoCase(entry.strGetBooleanName(), name))
            return &entry;
    }
    return nullptr;
}

void CBooleanList::Write(std::ostream* stream) const
{
    WriteUlong(stream, static_cast<std::uint32_t>(size()));
    for (const CBooleanListEntry& entry : *this)
        entry.Write(stream);
}

void CBooleanList::Read(std::istream* stream)
{
    const std::uint32_t count = ulReadUlong(stream);
    CheckCount(stream, count, kBooleanEntryMinBytes, "boolean IOs");
    for (std::uint32_t i = 0; i < count; ++i) {
        CBooleanListEntry entry;
        entry.Read(stream);
        push_back(entry);
    }
}

// ---------------------------------------------------------------------------------------------

CStatistics::~CStatistics() = default;

CStatistics& CStatistics::operator=(const CStatistics& other)
{
    m_dMinimum = other.m_dMinimum;
    m_dAverage = other.m_dAverage;
    m_dMaximum = other.m_dMaximum;
    return *this;
}

void CStatistics::SetStatistics(double minimum, double average, double maximum)
{
    m_dMinimum = minimum;
    m_dAverage = average;
    m_dMaximum = maximum;
}

void CStatistics::Write(std::ostream* stream) const
{
    WriteDouble(stream, m_dMinimum);
    WriteDouble(stream, m_dAverage);
    WriteDouble(stream, m_dMaximum);
}

void CStatistics::Read(std::istream* stream)
{
    m_dMinimum = dReadDouble(stream);
    m_dAverage = dReadDouble(stream);
    m_dMaximum = dReadDouble(stream);
}

void CStatistics::Reset()
{
    SetStatistics(0.0, 0.0, 0.0);
}

// ---------------------------------------------------------------------------------------------

CFileInformation::CFileInformation()
{
    Reset();
}

CFileInformation::~CFileInformation() = default;

CFileInformation& CFileInformation::operator=(const CFileInformation& other)
{
    if (this == &other)
        return *this;
    m_bValid = other.m_bValid;
    m_ulVersion = other.m_ulVersion;
    m_strProject = other.m_strProject;
    m_ulPeriod = other.m_ulPeriod;
    m_dKxPciRunTime = other.m_dKxPciRunTime;
    m_oCycleTime = other.m_oCycleTime;
    m_oDutyTime = other.m_oDutyTime;
    m_strFileName = other.m_strFileName;
    m_oFileTime = other.m_oFileTime;
    m_strUserName = other.m_strUserName;
    m_strMachineName = other.m_strMachineName;
    m_ulCoreFrequency = other.m_ulCoreFrequency;
    m_strProcessor = other.m_strProcessor;
    m_ulTotalRam = other.m_ulTotalRam;
    m_ulFreeRam = other.m_ulFreeRam;
    m_ulTotalPageFile = other.m_ulTotalPageFile;
    m_ulFreePageFile = other.m_ulFreePageFile;
    m_strDriveLetter = other.m_strDriveLetter;
    m_ulTotalSpace = other.m_ulTotalSpace;
    m_ulFreeSpace = other.m_ulFreeSpace;
    m_strOsAndServicePack = other.m_strOsAndServicePack;
    m_strResolution = other.m_strResolution;
    m_ulNumColours = other.m_ulNumColours;
    return *this;
}

void CFileInformation::Reset()
{
    m_bValid = false;
    m_ulVersion = 0;
    m_strProject.clear();
    m_ulPeriod = 0;
    m_dKxPciRunTime = 0.0;
    m_oCycleTime.Reset();
    m_oDutyTime.Reset();
    m_strFileName.clear();
    m_oFileTime = FILETIME();
    m_strUserName.clear();
    m_strMachineName.clear();
    m_ulCoreFrequency = 0;
    m_strProcessor.clear();
    m_ulTotalRam = 0;
    m_ulFreeRam = 0;
    m_ulTotalPageFile = 0;
    m_ulFreePageFile = 0;
    m_strDriveLetter = "D:";
    m_ulTotalSpace = 0;
    m_ulFreeSpace = 0;
    m_strOsAndServicePack.clear();
    m_strResolution.clear();
    m_ulNumColours = 0;
}

namespace {

FILETIME oFileTimeFromSeconds(std::int64_t seconds)
{
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds) * 10000000ull + kFileTimeUnixEpoch;
    FILETIME time;
    time.dwLowDateTime = static_cast<std::uint32_t>(ticks);
    time.dwHighDateTime = static_cast<std::uint32_t>(ticks >> 32);
    return time;
}

} // namespace

void CFileInformation::SetFileTime(long seconds)
{
    m_oFileTime = oFileTimeFromSeconds(seconds);
}

int CFileInformation::iGetFileTime() const
{
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(m_oFileTime.dwHighDateTime) << 32) | m_oFileTime.dwLowDateTime);
    return static_cast<int>(static_cast<std::uint32_t>(ticks / 10000000 - kSecondsFrom1601To1970));
}

void CFileInformation::GetLocalTime(FILETIME* time)
{
    *time = oFileTimeFromSeconds(poGetMachineInfoProvider()->i64GetUnixTime());
}

void CFileInformation::GetSystemInfo()
{
    GetLocalTime(&m_oFileTime);
    m_ulVersion = 0;
    try {
        CQorSystemInfo info;
        m_strUserName = NLibQ7Plc::strGetUserName();
        m_strMachineName = info.strGetMachineName();
        m_ulCoreFrequency = info.dwGetCoreFrequency();
        m_strProcessor = info.strGetProcessor();
        m_ulTotalRam = info.dwGetTotalRam();
        m_ulFreeRam = info.dwGetFreeRam();
        m_ulTotalPageFile = info.dwGetTotalPageFile();
        m_ulFreePageFile = info.dwGetFreePageFile();
        m_ulTotalSpace = info.dwGetTotalSpace(m_strDriveLetter);
        m_ulFreeSpace = info.dwGetFreeSpace(m_strDriveLetter);
        m_strOsAndServicePack = info.strGetOsAndServicePack();
        m_strResolution = info.strGetResolution();
        m_ulNumColours = static_cast<std::uint32_t>(info.iGetNumColours());
        m_bValid = true;
    } catch (...) {
        // A failing query leaves the remaining fields as they were.
    }
}

void CFileInformation::Write(std::ostream* stream)
{
    GetSystemInfo();
    WriteUlong(stream, m_ulVersion);
    WriteString(stream, m_strProject);
    WriteUlong(stream, m_ulPeriod);
    WriteDouble(stream, m_dKxPciRunTime);
    m_oCycleTime.Write(stream);
    m_oDutyTime.Write(stream);
    WriteUlong(stream, m_oFileTime.dwLowDateTime);
    WriteUlong(stream, m_oFileTime.dwHighDateTime);
    WriteString(stream, m_strUserName);
    WriteString(stream, m_strFileName);
    WriteString(stream, m_strMachineName);
    WriteUlong(stream, m_ulCoreFrequency);
    WriteString(stream, m_strProcessor);
    WriteUlong(stream, m_ulTotalRam);
    WriteUlong(stream, m_ulFreeRam);
    WriteUlong(stream, m_ulTotalPageFile);
    WriteUlong(stream, m_ulFreePageFile);
    WriteString(stream, m_strDriveLetter);
    WriteUlong(stream, m_ulTotalSpace);
    WriteUlong(stream, m_ulFreeSpace);
    WriteString(stream, m_strOsAndServicePack);
    WriteString(stream, m_strResolution);
    WriteUlong(stream, m_ulNumColours);
}

void CFileInformation::Read(std::istream* stream)
{
    m_ulVersion = ulReadUlong(stream);
    if (m_ulVersion != 0)
        throw std::ios_base::failure("file information of version " + std::to_string(m_ulVersion));
    m_strProject = strReadString(stream);
    m_ulPeriod = ulReadUlong(stream);
    m_dKxPciRunTime = dReadDouble(stream);
    m_oCycleTime.Read(stream);
    m_oDutyTime.Read(stream);
    m_oFileTime.dwLowDateTime = ulReadUlong(stream);
    m_oFileTime.dwHighDateTime = ulReadUlong(stream);
    m_strUserName = strReadString(stream);
    m_strFileName = strReadString(stream);
    m_strMachineName = strReadString(stream);
    m_ulCoreFrequency = ulReadUlong(stream);
    m_strProcessor = strReadString(stream);
    m_ulTotalRam = ulReadUlong(stream);
    m_ulFreeRam = ulReadUlong(stream);
    m_ulTotalPageFile = ulReadUlong(stream);
    m_ulFreePageFile = ulReadUlong(stream);
    m_strDriveLetter = strReadString(stream);
    m_ulTotalSpace = ulReadUlong(stream);
    m_ulFreeSpace = ulReadUlong(stream);
    m_strOsAndServicePack = strReadString(stream);
    m_strResolution = strReadString(stream);
    m_ulNumColours = ulReadUlong(stream);
    m_bValid = true;
}

std::string strGetUserName()
{
    return poGetMachineInfoProvider()->strGetUserName();
}

// ---------------------------------------------------------------------------------------------
// The extension operations of CScopelixQ5Data.

void CScopelixQ5Data::ResetDataExtension()
{
    m_ulExtensionVersion = 1;
    m_strFileComment.clear();
    m_labels.clear();
    m_booleans.clear();
    m_fileInformation.Reset();
    m_booleanIos.DeleteAll();
}

void CScopelixQ5Data::WriteDataExtension(std::ostream* stream)
{
    m_ulExtensionVersion = 1;
    CScopelixQ5ExtensionBase::WriteUlong(stream, 1);
    CScopelixQ5ExtensionBase::WriteString(stream, m_strFileComment);
    m_labels.Write(stream);
    m_ios.WriteCompleteNames(stream);
    m_axes.WriteCompleteNames(stream);
    m_booleans.Write(stream);
    m_fileInformation.Write(stream);
}

void CScopelixQ5Data::LoadDataExtension(std::istream* stream)
{
    ResetDataExtension();
    std::uint32_t version = 0;
    try {
        version = CScopelixQ5ExtensionBase::ulReadUlong(stream);
    } catch (const std::ios_base::failure&) {
        // No more bytes: no extension, or one whose version is cut (the caller tells them apart).
        // A stream that fails otherwise has its own cause.
        if (!stream->eof())
            throw;
        return;
    }
    if (version == 0) {
        LoadDataExtensionVersion0(stream);
    } else if (version == 1) {
        LoadDataExtensionVersion1(stream);
    } else {
        ResetDataExtension();
        m_oReadEnd.eStop = SReadEnd::eUnknownExtensionVersion;
        m_oReadEnd.ePart = SReadEnd::eExtension;
        m_oReadEnd.ulVersion = version;
        return;
    }
    m_ulExtensionVersion = version;
}

void CScopelixQ5Data::LoadDataExtensionVersion0(std::istream* stream)
{
    m_strFileComment = CScopelixQ5ExtensionBase::strReadString(stream);
    m_labels.Read(stream);
}

void CScopelixQ5Data::LoadDataExtensionVersion1(std::istream* stream)
{
    // A damage found after the full names may have been met before it: a length misread makes
    // every name after it from the bytes of its neighbours. So the names are taken once the
    // extension is read whole, and from one whose reading stops inside it only as far as each
    // is what its header's short name was made from and ends where it is proven to end.
    m_oReadEnd.uiFullNames = static_cast<unsigned>(m_ios.size() + m_axes.size());
    LoadDataExtensionVersion0(stream);
    std::vector<CScopelixQ5String> fullNames;
    bool readPastNames = false;
    try {
        for (std::size_t k = 0; k < m_oReadEnd.uiFullNames; ++k) {
            CScopelixQ5String name;
            name.ReadCompleteName(stream);
            fullNames.push_back(name);
        }
        m_booleans.Read(stream);
        readPastNames = true;
        m_fileInformation.Read(stream);
    } catch (...) {
        m_oReadEnd.uiFullNamesTaken = uiTakeFullNames(fullNames, true, readPastNames);
        throw;
    }
    m_oReadEnd.uiFullNamesTaken = uiTakeFullNames(fullNames, false, true);
}

unsigned CScopelixQ5Data::uiTakeFullNames(
    const std::vector<CScopelixQ5String>& fullNames, bool checked, bool readPastNames)
{
    std::vector<CScopelixQ5IoBase*> entries(m_ios.begin(), m_ios.end());
    entries.insert(entries.end(), m_axes.begin(), m_axes.end());
    // The writer numbers the IOs and the axes each from 0.
    const auto number = [this](std::size_t k) {
        return static_cast<unsigned long>(k < m_ios.size() ? k : k - m_ios.size());
    };
    // Whether full name k is what the header's short name of entry k was made from; the header
    // reader keeps a short name up to its first zero byte.
    const auto madeFrom = [&](std::size_t k) {
        CScopelixQ5String made = fullNames[k];
        made.SetQ5NameNumber(number(k));
        std::string shortName = made.strGetQ5Name();
        shortName.erase(std::min(shortName.find('\0'), shortName.size()));
        return shortName == *entries[k]->pstrGetName();
    };
    // Whether that short name shows where full name k ends: where the name leaves room before
    // the number's digits (a longer name would show one more character there). A name that fills
    // the first 20 - d places is proven only that far: a length misread as that or longer gives a
    // name that passes as well.
    const auto endShown = [&](std::size_t k) {
        const unsigned long n = number(k);
        const std::size_t digits = n == 0 ? 0 : std::to_string(n).size();
        return fullNames[k].size() + digits < CScopelixQ5String::kQ5NameLength;
    };
    unsigned taken = 0;
    for (std::size_t k = 0; k < fullNames.size() && k < entries.size(); ++k) {
        CScopelixQ5String* name = entries[k]->pstrGetName();
        if (checked) {
            // A zero byte shows in no short name (the header's reader stops at it), and it is
            // what a name read too long takes from the counts and zeros after it: a last name
            // read too long swallows the boolean count (a count of 0 is two zero characters, the
            // upper half of any count below 65536 one), and the count read from the zeros after
            // it is 0, a boolean list read whole.
            if (!madeFrom(k) || fullNames[k].find('\0') != std::string::npos)
                break;
            // Otherwise its end is proven by what was read in step after it: the next name,
            // which passes its own check, or, after the last name, the boolean list read whole.
            const bool endProven = endShown(k)
                || (k + 1 < fullNames.size() ? madeFrom(k + 1)
                                             : k + 1 == entries.size() && readPastNames);
            if (!endProven)
                break;
        }
        // An empty full name names nothing: the header's short name stays.
        if (!fullNames[k].empty())
            *name = fullNames[k];
        ++taken;
    }
    return taken;
}

CScopelixQ5Io* CScopelixQ5Data::poGetBooleanIo(const std::string& name)
{
    const CBooleanListEntry* entry = m_booleans.poGetEntry(name);
    if (entry == nullptr)
        return nullptr;
    return poDeriveBooleanIo(*entry);
}

CScopelixQ5Io* CScopelixQ5Data::poDeriveBooleanIo(const CBooleanListEntry& entry)
{
    const CScopelixQ5Io* digital = nullptr;
    for (const CScopelixQ5Io* candidate : m_ios) {
        if (candidate->strGetName() == entry.strGetDigitalName()) {
            digital = candidate;
            break;
        }
    }
    if (digital == nullptr)
        digital = m_ios.poGetEntry(entry.strGetDigitalName());
    if (digital == nullptr)
        return nullptr;
    return poDeriveBooleanIo(entry, *digital);
}

CScopelixQ5Io* CScopelixQ5Data::poDeriveBooleanIo(
    const CBooleanListEntry& entry, const CScopelixQ5Io& digitalIo)
{
    const CScopelixQ5Io* digital = &digitalIo;

    std::unique_ptr<CScopelixQ5Io> io(new CScopelixQ5Io(CScopelixQ5Io::eTypeBoolean));
    io->SetName(CScopelixQ5String(entry.strGetBooleanName()));
    const std::vector<double>& values = digital->oGetValues();
    std::vector<double>* bits = io->poGetValues();
    bits->reserve(values.size());
    const std::uint32_t bit = entry.ulGetBitNumber();
    for (const double value : values) {
        // Values outside the 64-bit range (and NaN) count as 0; bits beyond the 32-bit word as 0.
        std::uint32_t word = 0;
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            word = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
        std::uint32_t set = bit < 32 ? (word >> bit) & 1u : 0u;
        if (entry.bGetNegate())
            set ^= 1u;
        bits->push_back(set);
    }
    m_booleanIos.push_back(io.get());
    return io.release();
}

} // namespace NLibQ7Plc
} // namespace NVirdak
