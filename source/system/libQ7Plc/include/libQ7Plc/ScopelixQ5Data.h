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
    // Why the last native read ended, and where: at the end of the data, or at a stop. The trace
    // keeps what was read before the stop. A ".pad" whose gzip stream is damaged (it does not
    // inflate, does not match its CRC-32 or length, or has bytes after it) is not read: uiRead
    // throws std::ios_base::failure and keeps nothing. So does a file that ends inside its header
    // (the text "the file ends inside its header") or whose header cannot be read (the system's
    // text for the error); the read end then says which.
    struct SReadEnd
    {
        enum EStop
        {
            // The data end where the format lets them: right after the samples, or after a whole
            // extension.
            eEndOfData,
            // The data end early (strCause: "unexpected end of file", or the gzip layer's text),
            // inside ePart.
            eCut,
            // Reading fails inside ePart (strCause: the system's text for the error).
            eReadError,
            // The extension holds what the reader cannot read (strCause); what follows is not
            // read, the records before stay.
            eDamagedExtension,
            // The extension is of version ulVersion, which the reader does not know: none of it
            // is read.
            eUnknownExtensionVersion,
            // A label of version ulVersion, which the reader does not know: the labels before it
            // stay, what follows it (full names, boolean IOs, file information) is not read.
            eUnknownLabelVersion,
            // ullBytesLeft bytes follow the whole extension; they are not read.
            eBytesAfterExtension
        };
        // Where a cut or a read error stops the reading.
        enum EPart
        {
            eHeader,
            eSamples,
            // Inside an extension that has begun.
            eExtension,
            // After the samples and the extension, if there is one: in a ".pad", the gzip
            // trailer.
            eEnd
        };

        EStop eStop = eEndOfData;
        EPart ePart = eEnd;
        // Where in the data (for a ".pad", the inflated data) the reading stopped.
        std::uint64_t ullOffset = 0;
        std::string strCause;
        unsigned long ulVersion = 0;
        std::uint64_t ullBytesLeft = 0;
        // The sample count of the header, and the samples kept.
        unsigned uiHeaderSamples = 0;
        unsigned uiSamples = 0;
        // A ".pad" whose gzip stream ends early (cut, or unreadable): what was kept could not be
        // checked against the file's checksum.
        bool bUnchecked = false;
        // The full names an extension of version 1 holds (one for every IO and axis), and how
        // many of them the signals took: all of them from an extension read whole; from one
        // whose reading stopped inside it, those read before the stop up to the first that is
        // not what its header's short name was made from, that holds a zero byte (which no short
        // name shows), or whose end is not proven (the header's names stand from there). A short
        // name shows only the first 20 - d characters of a longer full name; such a name's end
        // is proven where the next name reads in step and passes its own check, or, for the last
        // one, where the boolean list after the names was read whole.
        unsigned uiFullNames = 0;
        unsigned uiFullNamesTaken = 0;

        // Whether the file is whole as far as the reader can tell: read to its end, neither cut
        // nor failing; then reading it again gives the same.
        bool bWhole() const { return eStop != eCut && eStop != eReadError && !bUnchecked; }
    };
    const SReadEnd& oGetReadEnd() const { return m_oReadEnd; }
    // What uiRead does once it has opened a ".dat" (compressed false) or a ".pad" file.
    unsigned uiReadNative(std::istream* file, bool compressed);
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
    // Gives the IOs, then the axes, the full names read for them, in that order, and returns how
    // many were taken. With checked, it stops at the first that is not what its header's short
    // name was made from, that holds a zero byte, or whose end is not proven: by its short name,
    // by the next name read in step, or, for the last name, by readPastNames (the boolean list
    // after the names was read whole).
    unsigned uiTakeFullNames(
        const std::vector<CScopelixQ5String>& fullNames, bool checked, bool readPastNames);

    CScopelixQ5ListIos m_ios;
    CScopelixQ5ListAxes m_axes;
    CScopelixQ5IoTime m_ioTime;
    unsigned long m_ulExtensionVersion = 1;
    std::string m_strFileComment;
    CLabelList m_labels;
    CBooleanList m_booleans;
    CFileInformation m_fileInformation;
    CScopelixQ5ListIos m_booleanIos;
    SReadEnd m_oReadEnd;
};

bool bIsCommentLine(const std::string& line);

} // namespace NLibQ7Plc
} // namespace NVirdak
