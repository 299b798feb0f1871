/*
 * Declares the records of a binary extension to the trace files and how they are encoded. Every
 * record derives from CScopelixQ5ExtensionBase, whose static helpers write and read 32-bit
 * integers, doubles, booleans and counted strings in little-endian order, and each record's Write
 * and Read pass its fields through those helpers. CLabelList and CBooleanList are vectors of their
 * entries with a Write and Read of their own. CFileInformation describes the recording and the
 * writing machine and holds two CStatistics by value, one for cycle time and one for duty time.
 * CLabel::Read stops on an unknown label version by throwing CUnknownLabelVersion.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace NVirdak {
namespace NLibQ7Plc {

// 100-ns intervals since 1 January 1601 UTC, in two 32-bit halves, low half first.
struct FILETIME
{
    // Low 32 bits of the count; the start of 1970 is 116444736000000000 intervals, which is high
    // half 27111902 and low half 3577643008.
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

// The primitive encodings of the extension, all little-endian.
class CScopelixQ5ExtensionBase
{
public:
    // Virtual, so every record and list can be deleted through a pointer to this base.
    virtual ~CScopelixQ5ExtensionBase();

    static void WriteUlong(std::ostream* stream, std::uint32_t value);
    static std::uint32_t ulReadUlong(std::istream* stream);
    static void WriteDouble(std::ostream* stream, double value);
    static double dReadDouble(std::istream* stream);
    static void WriteBoolean(std::ostream* stream, bool value);
    static bool bReadBoolean(std::istream* stream);
    // A count n, then one 16-bit unit per byte of the text.
    static void WriteString(std::ostream* stream, const std::string& text);
    static std::string strReadString(std::istream* stream);
};

// A label of a version the reader does not know.
class CUnknownLabelVersion : public std::runtime_error
{
public:
    explicit CUnknownLabelVersion(std::uint32_t version);
    ~CUnknownLabelVersion() override;

    // The version number the rejected label carried, for the caller's message.
    std::uint32_t ulGetVersion() const { return m_ulVersion; }

private:
    std::uint32_t m_ulVersion;
};

// One label: two numbers, two texts, a flag and a font height. The data fields are public and set
// directly; only the font height goes through a setter.
class CLabel : public CScopelixQ5ExtensionBase
{
public:
    CLabel() = default;
    // Member-wise copy, the private font height included.
    CLabel(const CLabel& other) = default;
    CLabel& operator=(const CLabel& other) = default;
    ~CLabel() override;

    // Throws CUnknownLabelVersion for a label of a version other than 0 and 1: its length is
    // not known, so what follows it cannot be read.
    virtual void Read(std::istream* stream);
    virtual void Write(std::ostream* stream) const;

    void SetFontHeight(int height);
    int iGetFontHeight() const { return m_iFontHeight; }

    double m_dNumber1 = 0.0;
    std::string m_strText1;
    double m_dNumber2 = 0.0;
    std::string m_strText2;
    // A default-constructed label has the flag set.
    bool m_bFlag = true;

private:
    // Ten for a default-constructed label.
    int m_iFontHeight = 10;
};

// A vector of labels held by value that is also a record, so every std::vector operation works on
// it and copying copies each label. Delete it only through a CLabelList or base-class pointer,
// because std::vector's destructor is not virtual.
class CLabelList : public CScopelixQ5ExtensionBase, public std::vector<CLabel>
{
public:
    CLabelList() = default;
    CLabelList(const CLabelList& other) = default;
    CLabelList& operator=(const CLabelList& other) = default;
    ~CLabelList() override;

    virtual void Write(std::ostream* stream) const;
    // Keeps the labels read before one of an unknown version (CLabel::Read throws).
    virtual void Read(std::istream* stream);
};

class CBooleanListEntry : public CScopelixQ5ExtensionBase
{
public:
    // Every argument has a default, so the entry is default-constructible, which std::vector needs
    // for resize.
    CBooleanListEntry(const std::string& booleanName = std::string(),
                      const std::string& digitalName = std::string(),
                      std::uint32_t bitNumber = 0, bool negate = false);
    CBooleanListEntry(const CBooleanListEntry& other) = default;
    CBooleanListEntry& operator=(const CBooleanListEntry& other) = default;
    ~CBooleanListEntry() override;

    virtual void Write(std::ostream* stream) const;
    virtual void Read(std::istream* stream);

    const std::string& strGetBooleanName() const { return m_strBooleanName; }
    const std::string& strGetDigitalName() const { return m_strDigitalName; }
    std::uint32_t ulGetBitNumber() const { return m_ulBitNumber; }
    bool bGetNegate() const { return m_bNegate; }

private:
    std::string m_strBooleanName;
    std::string m_strDigitalName;
    std::uint32_t m_ulBitNumber;
    bool m_bNegate;
};

// Holds its entries by value like CLabelList, with the same rule on deleting through a std::vector
// pointer.
class CBooleanList : public CScopelixQ5ExtensionBase, public std::vector<CBooleanListEntry>
{
public:
    CBooleanList() = default;
    CBooleanList(const CBooleanList& other) = default;
    CBooleanList& operator=(const CBooleanList& other) = default;
    ~CBooleanList() override;

    virtual void GetIoNames(std::vector<std::string>* names) const;
    virtual const CBooleanListEntry* poGetEntry(const std::string& name) const;
    virtual void Write(std::ostream* stream) const;
    virtual void Read(std::istream* stream);
};

class CStatistics : public CScopelixQ5ExtensionBase
{
public:
    CStatistics() = default;
    CStatistics(const CStatistics& other) = default;
    ~CStatistics() override;

    // Copy assignment is virtual while copy construction stays member-wise; assigning through a
    // CStatistics reference runs the most-derived override.
    virtual CStatistics& operator=(const CStatistics& other);
    // Arguments come in the order of the three getters: minimum, average, maximum.
    virtual void SetStatistics(double minimum, double average, double maximum);
    virtual double dGetMinimum() const { return m_dMinimum; }
    virtual double dGetAverage() const { return m_dAverage; }
    virtual double dGetMaximum() const { return m_dMaximum; }
    virtual void Write(std::ostream* stream) const;
    virtual void Read(std::istream* stream);
    virtual void Reset();

private:
    // All three start at 0.0, so a fresh record reads 0, 0, 0.
    double m_dMinimum = 0.0;
    double m_dAverage = 0.0;
    double m_dMaximum = 0.0;
};

// Information about the recording and the machine that wrote the file.
class CFileInformation : public CScopelixQ5ExtensionBase
{
public:
    // Most scalar members below have no default initializer, so their start values come only from
    // this constructor.
    CFileInformation();
    // Copies every member by value, the two statistics included.
    CFileInformation(const CFileInformation& other) = default;
    ~CFileInformation() override;

    virtual CFileInformation& operator=(const CFileInformation& other);
    // Points into this object, so updates through it change the recorded cycle time; it is valid
    // only while this object lives.
    virtual CStatistics* poGetStatisticsCycleTime() { return &m_oCycleTime; }
    virtual const CStatistics& oGetStatisticsCycleTime() const { return m_oCycleTime; }
    virtual CStatistics* poGetStatisticsDutyTime() { return &m_oDutyTime; }
    virtual const CStatistics& oGetStatisticsDutyTime() const { return m_oDutyTime; }
    virtual std::uint32_t ulGetVersion() const { return m_ulVersion; }
    virtual void SetProject(const std::string& v) { m_strProject = v; }
    virtual std::string strGetProject() const { return m_strProject; }
    virtual void SetPeriod(std::uint32_t v) { m_ulPeriod = v; }
    virtual std::uint32_t ulGetPeriod() const { return m_ulPeriod; }
    virtual void SetKxPciRunTime(double v) { m_dKxPciRunTime = v; }
    virtual double dGetKxPciRunTime() const { return m_dKxPciRunTime; }
    virtual void SetDriveLetter(const std::string& v) { m_strDriveLetter = v; }
    virtual std::string strGetDriveLetter() const { return m_strDriveLetter; }
    // time must point to a FILETIME; both halves are copied.
    virtual void GetFileTime(FILETIME* time) const { *time = m_oFileTime; }
    virtual void SetFileTime(const FILETIME& time) { m_oFileTime = time; }
    // Seconds since 1 January 1970 UTC.
    virtual void SetFileTime(long seconds);
    virtual int iGetFileTime() const;
    // Returns the stored name. Inside this class it hides the free function strGetUserName, so
    // member code must call that one qualified, as NLibQ7Plc::strGetUserName.
    virtual std::string strGetUserName() const { return m_strUserName; }
    virtual void SetUserName(const std::string& v) { m_strUserName = v; }
    virtual std::string strGetFileName() const { return m_strFileName; }
    virtual void SetFileName(const std::string& v) { m_strFileName = v; }
    virtual std::string strGetMachineName() const { return m_strMachineName; }
    virtual void SetMachineName(const std::string& v) { m_strMachineName = v; }
    virtual std::uint32_t ulGetCoreFrequency() const { return m_ulCoreFrequency; }
    virtual void SetCoreFrequency(std::uint32_t v) { m_ulCoreFrequency = v; }
    virtual std::string strGetProcessor() const { return m_strProcessor; }
    virtual void SetProcessor(const std::string& v) { m_strProcessor = v; }
    virtual std::uint32_t ulGetTotalRam() const { return m_ulTotalRam; }
    virtual void SetTotalRam(std::uint32_t v) { m_ulTotalRam = v; }
    virtual std::uint32_t ulGetFreeRam() const { return m_ulFreeRam; }
    virtual void SetFreeRam(std::uint32_t v) { m_ulFreeRam = v; }
    virtual std::uint32_t ulGetTotalPageFile() const { return m_ulTotalPageFile; }
    virtual void SetTotalPageFile(std::uint32_t v) { m_ulTotalPageFile = v; }
    virtual std::uint32_t ulGetFreePageFile() const { return m_ulFreePageFile; }
    virtual void SetFreePageFile(std::uint32_t v) { m_ulFreePageFile = v; }
    virtual std::uint32_t ulGetTotalSpace() const { return m_ulTotalSpace; }
    virtual void SetTotalSpace(std::uint32_t v) { m_ulTotalSpace = v; }
    virtual std::uint32_t ulGetFreeSpace() const { return m_ulFreeSpace; }
    virtual void SetFreeSpace(std::uint32_t v) { m_ulFreeSpace = v; }
    virtual std::string strGetOsAndServicePack() const { return m_strOsAndServicePack; }
    virtual void SetOsAndServicePack(const std::string& v) { m_strOsAndServicePack = v; }
    virtual std::string strGetResolution() const { return m_strResolution; }
    virtual void SetResolution(const std::string& v) { m_strResolution = v; }
    virtual std::uint32_t ulGetNumColours() const { return m_ulNumColours; }
    virtual void SetNumColours(std::uint32_t v) { m_ulNumColours = v; }
    virtual bool bIsValid() const { return m_bValid; }
    virtual void SetIsValid(bool v) { m_bValid = v; }
    // Fills the time and the machine fields from the machine that runs the program.
    virtual void GetSystemInfo();
    virtual void Reset();
    // Runs GetSystemInfo first: every written file records the writing machine.
    virtual void Write(std::ostream* stream);
    virtual void Read(std::istream* stream);

    // The current time, whole seconds, as file time.
    static void GetLocalTime(FILETIME* time);

private:
    bool m_bValid;
    // Private with a getter only, so only members of this class, such as the constructor,
    // operator=, Read or Reset, can change it.
    std::uint32_t m_ulVersion;
    std::string m_strProject;
    std::uint32_t m_ulPeriod;
    double m_dKxPciRunTime;
    // Both statistics are held by value; the pointer getters return their addresses.
    CStatistics m_oCycleTime;
    CStatistics m_oDutyTime;
    std::string m_strFileName;
    FILETIME m_oFileTime;
    std::string m_strUserName;
    std::string m_strMachineName;
    std::uint32_t m_ulCoreFrequency;
    std::string m_strProcessor;
    std::uint32_t m_ulTotalRam;
    std::uint32_t m_ulFreeRam;
    std::uint32_t m_ulTotalPageFile;
    std::uint32_t m_ulFreePageFile;
    std::string m_strDriveLetter;
    std::uint32_t m_ulTotalSpace;
    std::uint32_t m_ulFreeSpace;
    std::string m_strOsAndServicePack;
    std::string m_strResolution;
    std::uint32_t m_ulNumColours;
};

// The login name of the user: USERNAME, else USER, else the password database, else "".
std::string strGetUserName();

} // namespace NLibQ7Plc
} // namespace NVirdak
