#pragma once

#include "ScopelixQ5DataExtension.h"
#include "ScopelixQ5List.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace NVirdak {
namespace NLibQ7Plc {

class CScopelixQ5Base
{
public:
    virtual ~CScopelixQ5Base();
};

// The name of a recorded signal or axis: the full name (the string itself) and the number that
// makes the 20-character short name of the file header unique.
class CScopelixQ5String : public std::string
{
public:
    CScopelixQ5String(const std::string& name = std::string());
    CScopelixQ5String(const char* name);
    CScopelixQ5String(const CScopelixQ5String& other) = default;
    CScopelixQ5String& operator=(const CScopelixQ5String& other);
    virtual ~CScopelixQ5String();

    virtual void Write(std::ostream* stream) const;
    virtual void Read(std::istream* stream);
    virtual void WriteCompleteName(std::ostream* stream) const;
    virtual void ReadCompleteName(std::istream* stream);
    virtual std::string strGetQ5Name() const;
    virtual void SetQ5NameNumber(unsigned long number);

    unsigned long ulGetQ5NameNumber() const { return m_ulQ5NameNumber; }

    static constexpr unsigned kQ5NameLength = 20;

private:
    unsigned long m_ulQ5NameNumber = 0;
};

class CScopelixQ5IoBase : public CScopelixQ5Base
{
public:
    ~CScopelixQ5IoBase() override;

    virtual void WriteHeader(std::ostream* stream) const = 0;
    virtual void WriteSample(unsigned index, std::ostream* stream) const = 0;
    virtual void ReadHeader(std::istream* stream) = 0;
    virtual void ReadSample(unsigned index, std::istream* stream) = 0;
    virtual unsigned uiGetSamples() const = 0;
    virtual void SetSamples(unsigned count) = 0;
    virtual void SetName(const CScopelixQ5String& name);
    virtual const CScopelixQ5String& strGetName() const;
    virtual CScopelixQ5String* pstrGetName();

protected:
    CScopelixQ5String m_strName;
};

class CScopelixQ5Io : public CScopelixQ5IoBase
{
public:
    enum EType : std::int32_t
    {
        eTypeAll = -1, // selects every group in GetIoNames
        eTypeAnalog = 0,
        eTypeDigital = 1,
        eTypeBoolean = 2
    };

    explicit CScopelixQ5Io(EType type = eTypeAnalog);
    CScopelixQ5Io(const CScopelixQ5Io& other) = default;
    CScopelixQ5Io& operator=(const CScopelixQ5Io& other) = default;
    ~CScopelixQ5Io() override;

    void WriteHeader(std::ostream* stream) const override;
    void WriteSample(unsigned index, std::ostream* stream) const override;
    void ReadHeader(std::istream* stream) override;
    void ReadSample(unsigned index, std::istream* stream) override;
    unsigned uiGetSamples() const override;
    void SetSamples(unsigned count) override;

    virtual EType eGetType() const;
    virtual void CopySamples(const CScopelixQ5Io* source, unsigned start, unsigned count);
    virtual std::vector<double>* poGetValues();
    virtual const std::vector<double>& oGetValues() const;

private:
    EType m_eType;
    std::vector<double> m_values;
};

// The trace's time stamps; it has no header in the file.
class CScopelixQ5IoTime : public CScopelixQ5Io
{
public:
    CScopelixQ5IoTime();
    ~CScopelixQ5IoTime() override;
};

class CScopelixQ5Axis : public CScopelixQ5IoBase
{
public:
    CScopelixQ5Axis();
    CScopelixQ5Axis(const CScopelixQ5Axis& other) = default;
    CScopelixQ5Axis& operator=(const CScopelixQ5Axis& other) = default;
    ~CScopelixQ5Axis() override;

    void WriteHeader(std::ostream* stream) const override;
    void WriteSample(unsigned index, std::ostream* stream) const override;
    void ReadHeader(std::istream* stream) override;
    void ReadSample(unsigned index, std::istream* stream) override;
    unsigned uiGetSamples() const override;
    void SetSamples(unsigned count) override;

    virtual void CopySamples(CScopelixQ5Axis* source, unsigned start, unsigned count);
    virtual std::vector<double>* poGetTimeLValues();
    virtual std::vector<double>* poGetPosNomLValues();
    virtual std::vector<double>* poGetPosLValues();
    virtual std::vector<double>* poGetTimeMValues();
    virtual std::vector<double>* poGetPosNomMValues();
    virtual std::vector<double>* poGetPosMValues();
    virtual std::vector<double>* poGetOutputValues();

    // The seven series in file order: TimeL, PosNomL, PosL, TimeM, PosNomM, PosM, Output.
    static constexpr unsigned kSeries = 7;
    std::vector<double>& oSeries(unsigned k) { return m_series[k]; }
    const std::vector<double>& oSeries(unsigned k) const { return m_series[k]; }

private:
    std::vector<double> m_series[kSeries];
};

class CScopelixQ5ListIos : public CScopelixQ5List<CScopelixQ5Io>
{
};

class CScopelixQ5ListAxes : public CScopelixQ5List<CScopelixQ5Axis>
{
};

// One native trace in memory: IOs, drive axes, the time IO and the extension records.
class CScopelixQ5Data : public CScopelixQ5Base
{
public:
    CScopelixQ5Data();
    CScopelixQ5Data(const CScopelixQ5Data&) = delete;
    CScopelixQ5Data& operator=(const CScopelixQ5Data&) = delete;
    ~CScopelixQ5Data() override;

    virtual void Add(CScopelixQ5Io* io);
    virtual void Add(CScopelixQ5Axis* axis);
    virtual unsigned uiGetSamples() const;
    virtual unsigned uiGetMaxSamples() const;
    virtual unsigned uiWrite(const std::string& path);
    virtual unsigned uiWriteQ5(std::ostream* stream);
    virtual unsigned uiRead(const std::string& path, bool* cut);
    virtual unsigned uiReadAscii(std::istream* stream, bool* cut, bool readSamples);
    virtual unsigned uiReadAscii(char* text, bool* cut, bool readSamples);
    virtual unsigned uiReadAscii(const char* text, bool* cut, bool readSamples);
    virtual CScopelixQ5IoTime* poGetIoTime();
    virtual void GetIoNames(CScopelixQ5Io::EType type, std::vector<std::string>* names) const;
    virtual CScopelixQ5Io* poGetIo(const std::string& name);
    virtual void GetAxesNames(std::vector<std::string>* names) const;
    virtual CScopelixQ5Axis* poGetAxis(const std::string& name) const;
    virtual void ResetDataExtension();
    virtual unsigned long ulGetExtensionVersion() const;
    virtual CLabelList* poGetLabelList();
    virtual void SetFileComment(const std::string& comment);
    virtual std::string strGetFileComment() const;
    virtual void WriteDataExtension(std::ostream* stream);
    virtual void DeleteContents();
    virtual void LoadDataExtension(std::istream* stream);
    virtual void LoadDataExtensionVersion0(std::istream* stream);
    virtual void LoadDataExtensionVersion1(std::istream* stream);
    virtual CScopelixQ5Io* poGetBooleanIo(const std::string& name);
    virtual unsigned uiReadQ5(std::istream* stream);

    void CopySamples(CScopelixQ5Data* source, unsigned start, unsigned count);
    CFileInformation* poGetFileInformation();
    CBooleanList* poGetBooleanList();
    // The boolean IO that entry derives from its digital IO, owned by the trace like those of
    // poGetBooleanIo; null when the trace has no such digital IO. A digital IO of exactly the
    // entry's digital name is preferred to one whose name differs only in case.
    CScopelixQ5Io* poDeriveBooleanIo(const CBooleanListEntry& entry);
    // The same from the digital IO the caller found for entry (one of this trace's IOs).
    CScopelixQ5Io* poDeriveBooleanIo(const CBooleanListEntry& entry, const CScopelixQ5Io& digital);
    // Of the last native read: the sample count of the header, and when the records ended
    // before that many (the samples before are kept), the error that ended them; else empty.
    // A ".pad" whose gzip stream does not end with its CRC-32 and length is not read: uiRead
    // throws std::ios_base::failure, except where the file ends early (the stream is cut, not
    // damaged): inside the records, or after them, inside the extension or the trailer.
    unsigned uiGetHeaderSamples() const { return m_uiHeaderSamples; }
    const std::string& strGetCutCause() const { return m_strCutCause; }
    // When a ".pad" ends after its records, before the end of its gzip stream, the error that
    // ended it; when a ".dat" ends inside its extension, "unexpected end of file" (or the error
    // of the stream); else empty. Every record is kept, and of the extension what was read
    // before the end.
    const std::string& strGetCutAfterRecordsCause() const { return m_strCutAfterRecordsCause; }
    // Whether the last native read read the extension to its end (or to a version of it that
    // it does not know) before the data ended.
    bool bGetExtensionRead() const { return m_bExtensionRead; }
    // Whether the data of the last native read ended right after the records: the file has no
    // extension, and nothing of one is missing.
    bool bGetExtensionAbsent() const { return m_bExtensionAbsent; }
    // The version of the extension the last native read found and did not read, since it does
    // not know it (the extension fields stay reset); 0 when there was none such.
    unsigned long ulGetUnknownExtensionVersion() const { return m_ulUnknownExtensionVersion; }
    // Why the last native read stopped inside an extension whose file is whole (a count larger
    // than the whole file, a record it cannot read, or, for a ".pad" whose gzip stream is
    // whole, data that end inside it); else empty. The fields read before stay.
    const std::string& strGetExtensionDamage() const { return m_strExtensionDamage; }
    // Whether what the last read kept could not be checked against the file's checksum: a
    // ".pad" whose gzip stream ends before its CRC-32 and length.
    bool bGetUnchecked() const { return m_bUnchecked; }
    const CScopelixQ5ListIos& oGetIos() const { return m_ios; }
    const CScopelixQ5ListAxes& oGetAxes() const { return m_axes; }
    bool bReadFileArray(char* text, std::vector<std::string>* lines, bool* cut);

    // The lookup name of the time IO in poGetIo and GetIoNames.
    static const char* const kTimeIoName;
    // The most samples a native file holds.
    static constexpr unsigned kMaxSamples = 65535;
    // The most lines the text reader takes from one text (see bReadFileArray).
    static constexpr unsigned kMaxAsciiLines = 4000000;

private:
    void CheckWritable() const;

    CScopelixQ5ListIos m_ios;
    CScopelixQ5ListAxes m_axes;
    CScopelixQ5IoTime m_ioTime;
    unsigned long m_ulExtensionVersion = 1;
    std::string m_strFileComment;
    CLabelList m_labels;
    CBooleanList m_booleans;
    CFileInformation m_fileInformation;
    CScopelixQ5ListIos m_booleanIos;
    unsigned m_uiHeaderSamples = 0;
    std::string m_strCutCause;
    std::string m_strCutAfterRecordsCause;
    bool m_bExtensionRead = false;
    bool m_bExtensionAbsent = false;
    unsigned long m_ulUnknownExtensionVersion = 0;
    std::string m_strExtensionDamage;
    bool m_bUnchecked = false;
};

bool bIsCommentLine(const std::string& line);

} // namespace NLibQ7Plc
} // namespace NVirdak
