#include "libQ7Plc/ScopelixQ5Data.h"

#include "AtomicFile.h"
#include "ByteOrder.h"
#include "CountingBuffer.h"
#include "StreamSize.h"
#include "libQ7Plc/StringCi.h"

#include <QDebug>
#include <QString>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/iostreams/read.hpp>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

namespace io = boost::iostreams;

namespace NVirdak {
namespace NLibQ7Plc {

const char* const CScopelixQ5Data::kTimeIoName = "T";

namespace {

constexpr int kGzipBufferSize = 4096;
// What the reader reserves for the samples of a stream that cannot tell its length (gzip): the
// counts of the header are no promise that the samples follow.
constexpr std::size_t kPadReserveBytes = std::size_t(32) << 20;
// What follows a whole extension in a stream that cannot tell its length is counted in pieces of
// this size.
constexpr std::streamsize kSkipBytes = 1 << 16;
// The text of a file that ends inside its header.
const char* const kHeaderCut = "the file ends inside its header";

enum class EFileKind
{
    eDat,
    ePad,
    eOther
};

EFileKind eGetFileKind(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    const CStringCi extension(dot == std::string::npos ? "" : path.c_str() + dot);
    if (extension == ".dat")
        return EFileKind::eDat;
    if (extension == ".pad")
        return EFileKind::ePad;
    return EFileKind::eOther;
}

// A failure of the reader: what() is the text alone.
class CReadFailure : public std::ios_base::failure
{
public:
    explicit CReadFailure(const std::string& text)
        : std::ios_base::failure(text)
        , m_strText(text)
    {
    }

    const char* what() const noexcept override { return m_strText.c_str(); }

private:
    std::string m_strText;
};

// The file under the gzip layer of a ".pad", read without losing what it delivered before it
// fails (see nTakeHeld).
class CFileDevice
{
public:
    typedef char char_type;
    typedef io::source_tag category;

    explicit CFileDevice(std::istream* file)
        : m_file(file)
    {
    }

    std::streamsize read(char* bytes, std::streamsize n)
    {
        return nTakeHeld(*m_file->rdbuf(), bytes, n);
    }

private:
    std::istream* m_file;
};

// An error's text without the ": " and the category's text that a stream failure appends.
std::string strPlainText(const std::exception& error)
{
    std::string text = error.what();
    if (const auto* failure = dynamic_cast<const std::system_error*>(&error)) {
        const std::string suffix = ": " + failure->code().message();
        if (text.size() > suffix.size()
            && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            text.erase(text.size() - suffix.size());
    }
    return text;
}

// The cause of a failing read: the system's text for its error number where the failure carries
// one (a file that cannot be read: "Input/output error"), else its own text.
std::string strCauseOf(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_code code = failure->code();
        if (code.value() != 0 && code != std::io_errc::stream)
            return code.message();
    }
    return strPlainText(error);
}

// The gzip layer of a ".pad" read: the file is one gzip member (RFC 1952), inflated by zlib, which
// checks the CRC-32 and the length of the trailer once the member's data are read, so the reader
// reads to the end of the file. What inflates before a failure is given first, the failure is
// thrown at the next read and at every one after it. (Boost's gzip decompressor checks no length,
// reads on into further members, and drops what it inflated in the call that fails.)
class CGzipMember
{
public:
    typedef char char_type;
    struct category : io::input_filter_tag, io::multichar_tag
    {
    };

    enum class EFailure
    {
        eNone,
        // The file ends inside the member.
        eCut,
        // Reading the file fails (the cause is the system's text).
        eReadError,
        // Anything else: data that do not inflate or do not match the trailer, bytes after it.
        eDamaged
    };

    explicit CGzipMember(std::size_t bufferSize)
        : m_state(std::make_shared<SState>(bufferSize))
    {
    }

    EFailure eGetFailure() const { return m_state->eFailure; }
    const std::string& strGetFailure() const { return m_state->strFailure; }

    template <typename Source> std::streamsize read(Source& source, char* bytes, std::streamsize n)
    {
        SState& state = *m_state;
        if (state.eFailure != EFailure::eNone)
            throw CReadFailure(state.strFailure);
        if (!state.bStarted) {
            if (inflateInit2(&state.z, 15 + 16) != Z_OK)
                throw std::bad_alloc();
            state.bStarted = true;
        }
        z_stream& z = state.z;
        z.next_out = reinterpret_cast<Bytef*>(bytes);
        z.avail_out =
            static_cast<uInt>(std::min<std::streamsize>(n, std::numeric_limits<uInt>::max()));
        const uInt room = z.avail_out;
        while (z.avail_out > 0 && !state.bDone && state.eFailure == EFailure::eNone) {
            if (z.avail_in == 0 && !state.bSourceEnded) {
                std::streamsize got = 0;
                try {
                    got = nTakeHeld(source, state.input.data(),
                        static_cast<std::streamsize>(state.input.size()));
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& e) {
                    // What inflated before is given first.
                    FailWith(EFailure::eReadError, strCauseOf(e));
                    break;
                }
                if (got < 0)
                    state.bSourceEnded = true;
                else if (got == 0)
                    break;
                z.next_in = reinterpret_cast<Bytef*>(state.input.data());
                z.avail_in = got < 0 ? 0 : static_cast<uInt>(got);
            }
            if (state.bMemberEnded) {
                if (z.avail_in > 0)
                    Fail(EFailure::eDamaged, "bytes follow the end of the gzip stream");
                else if (state.bSourceEnded)
                    state.bDone = true;
                continue;
            }
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                state.bMemberEnded = true;
            } else if (result == Z_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (result == Z_BUF_ERROR) {
                // No progress: the input is used up.
                if (state.bSourceEnded)
                    Fail(EFailure::eCut, "unexpected end of file");
            } else if (result != Z_OK) {
                const std::string message = z.msg != nullptr ? z.msg : zError(result);
                if (message == "incorrect data check")
                    Fail(EFailure::eDamaged, "the data do not match the CRC-32 of the gzip stream");
                else if (message == "incorrect length check")
                    Fail(EFailure::eDamaged, "the data do not match the length in the gzip stream");
                else
                    Fail(EFailure::eDamaged, message);
            }
        }
        const std::streamsize given = static_cast<std::streamsize>(room - z.avail_out);
        if (given > 0)
            return given;
        if (state.eFailure != EFailure::eNone)
            throw CReadFailure(state.strFailure);
        return state.bDone ? -1 : 0;
    }

private:
    struct SState
    {
        explicit SState(std::size_t bufferSize)
            : input(bufferSize)
        {
        }
        ~SState()
        {
            if (bStarted)
                inflateEnd(&z);
        }
        SState(const SState&) = delete;
        SState& operator=(const SState&) = delete;

        z_stream z {};
        std::vector<char> input;
        bool bStarted = false;
        bool bSourceEnded = false;
        bool bMemberEnded = false;
        bool bDone = false;
        EFailure eFailure = EFailure::eNone;
        std::string strFailure;
    };

    void Fail(EFailure failure, const std::string& text)
    {
        FailWith(failure, "gzip error: " + text);
    }
    void FailWith(EFailure failure, const std::string& text)
    {
        m_state->eFailure = failure;
        m_state->strFailure = text;
    }

    std::shared_ptr<SState> m_state;
};

} // namespace

void FileRead(std::istream* stream, void* buffer, unsigned size)
{
    // A failing read leaves its own cause in errno, not one of an earlier call.
    errno = 0;
    stream->read(static_cast<char*>(buffer), size);
    // Streams without an exception mask report a short read only through their state.
    if (static_cast<unsigned>(stream->gcount()) != size)
        throw std::ios_base::failure("Unexpected end of data");
}

void WriteUint16(std::ostream* stream, std::uint16_t value)
{
    WriteLittle<std::uint16_t>(stream, value);
}

std::uint16_t uiReadUint16(std::istream* stream)
{
    return tReadLittle<std::uint16_t>(stream);
}

// ---------------------------------------------------------------------------------------------

CScopelixQ5Base::~CScopelixQ5Base() = default;

CScopelixQ5String::CScopelixQ5String(const std::string& name)
    : std::string(name)
{
}

CScopelixQ5String::CScopelixQ5String(const char* name)
    : std::string(name)
{
}

CScopelixQ5String& CScopelixQ5String::operator=(const CScopelixQ5String& other)
{
    std::string::operator=(other);
    m_ulQ5NameNumber = other.m_ulQ5NameNumber;
    return *this;
}

CScopelixQ5String::~CScopelixQ5String() = default;

std::string CScopelixQ5String::strGetQ5Name() const
{
    const std::string suffix = m_ulQ5NameNumber == 0 ? std::string() : std::to_string(m_ulQ5NameNumber);
    const std::size_t keep = suffix.size() >= kQ5NameLength ? 0 : kQ5NameLength - suffix.size();
    return (substr(0, keep) + suffix).substr(0, kQ5NameLength);
}

void CScopelixQ5String::SetQ5NameNumber(unsigned long number)
{
    m_ulQ5NameNumber = number;
}

void CScopelixQ5String::Write(std::ostream* stream) const
{
    const std::string q5 = strGetQ5Name();
    char field[1 + kQ5NameLength] = {};
    field[0] = static_cast<char>(q5.size());
    std::copy(q5.begin(), q5.end(), field + 1);
    stream->write(field, sizeof field);
}

void CScopelixQ5String::Read(std::istream* stream)
{
    unsigned char field[1 + kQ5NameLength];
    FileRead(stream, field, sizeof field);
    const std::size_t limit = std::min<std::size_t>(field[0], kQ5NameLength);
    std::size_t length = 0;
    while (length < limit && field[1 + length] != 0)
        ++length;
    assign(reinterpret_cast<const char*>(field + 1), length);
}

void CScopelixQ5String::WriteCompleteName(std::ostream* stream) const
{
    CScopelixQ5ExtensionBase::WriteString(stream, *this);
}

void CScopelixQ5String::ReadCompleteName(std::istream* stream)
{
    // An empty full name names nothing: the header's short name stays.
    std::string name = CScopelixQ5ExtensionBase::strReadString(stream);
    if (name.empty())
        return;
    assign(std::move(name));
    m_ulQ5NameNumber = 0;
}

// ---------------------------------------------------------------------------------------------

CScopelixQ5IoBase::~CScopelixQ5IoBase() = default;

void CScopelixQ5IoBase::SetName(const CScopelixQ5String& name)
{
    m_strName = name;
}

const CScopelixQ5String& CScopelixQ5IoBase::strGetName() const
{
    return m_strName;
}

CScopelixQ5String* CScopelixQ5IoBase::pstrGetName()
{
    return &m_strName;
}

CScopelixQ5Io::CScopelixQ5Io(EType type)
    : m_eType(type)
{
}

CScopelixQ5Io::~CScopelixQ5Io() = default;

void CScopelixQ5Io::WriteHeader(std::ostream* stream) const
{
    stream->put(m_eType != eTypeAnalog ? 1 : 0);
    m_strName.Write(stream);
}

void CScopelixQ5Io::ReadHeader(std::istream* stream)
{
    unsigned char flag;
    FileRead(stream, &flag, 1);
    m_eType = flag != 0 ? eTypeDigital : eTypeAnalog;
    m_strName.Read(stream);
}

void CScopelixQ5Io::WriteSample(unsigned index, std::ostream* stream) const
{
    WriteLittle<double>(stream, m_values.at(index));
}

void CScopelixQ5Io::ReadSample(unsigned index, std::istream* stream)
{
    const double value = tReadLittle<double>(stream);
    m_values.at(index) = value;
}

unsigned CScopelixQ5Io::uiGetSamples() const
{
    return static_cast<unsigned>(m_values.size());
}

void CScopelixQ5Io::SetSamples(unsigned count)
{
    m_values.resize(count, 0.0);
}

CScopelixQ5Io::EType CScopelixQ5Io::eGetType() const
{
    return m_eType;
}

namespace {

void CopyWindow(const std::vector<double>& source, std::vector<double>* destination, unsigned start,
                unsigned count)
{
    // Wraps for a start beyond the end; the checked read below then throws.
    const unsigned available = static_cast<unsigned>(source.size()) - start;
    const unsigned n = std::min(count, available);
    destination->resize(n);
    for (unsigned j = 0; j < n; ++j)
        (*destination)[j] = source.at(static_cast<std::size_t>(start) + j);
}

} // namespace

void CScopelixQ5Io::CopySamples(const CScopelixQ5Io* source, unsigned start, unsigned count)
{
    CopyWindow(source->m_values, &m_values, start, count);
}

std::vector<double>* CScopelixQ5Io::poGetValues()
{
    return &m_values;
}

const std::vector<double>& CScopelixQ5Io::oGetValues() const
{
    return m_values;
}

CScopelixQ5IoTime::CScopelixQ5IoTime()
    : CScopelixQ5Io(eTypeAnalog)
{
}

CScopelixQ5IoTime::~CScopelixQ5IoTime() = default;

CScopelixQ5Axis::CScopelixQ5Axis() = default;
CScopelixQ5Axis::~CScopelixQ5Axis() = default;

void CScopelixQ5Axis::WriteHeader(std::ostream* stream) const
{
    m_strName.Write(stream);
}

void CScopelixQ5Axis::ReadHeader(std::istream* stream)
{
    m_strName.Read(stream);
}

void CScopelixQ5Axis::WriteSample(unsigned index, std::ostream* stream) const
{
    unsigned char bytes[8 * kSeries];
    for (unsigned k = 0; k < kSeries; ++k)
        StoreLittle<double>(bytes + 8 * k, m_series[k].at(index));
    stream->write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void CScopelixQ5Axis::ReadSample(unsigned index, std::istream* stream)
{
    unsigned char bytes[8 * kSeries];
    FileRead(stream, bytes, sizeof bytes);
    for (unsigned k = 0; k < kSeries; ++k)
        m_series[k].at(index) = tLoadLittle<double>(bytes + 8 * k);
}

unsigned CScopelixQ5Axis::uiGetSamples() const
{
    std::size_t samples = m_series[0].size();
    for (unsigned k = 1; k < kSeries; ++k)
        samples = std::min(samples, m_series[k].size());
    return static_cast<unsigned>(samples);
}

void CScopelixQ5Axis::SetSamples(unsigned count)
{
    for (auto& series : m_series)
        series.resize(count, 0.0);
}

void CScopelixQ5Axis::CopySamples(CScopelixQ5Axis* source, unsigned start, unsigned count)
{
    for (unsigned k = 0; k < kSeries; ++k)
        CopyWindow(source->m_series[k], &m_series[k], start, count);
}

std::vector<double>* CScopelixQ5Axis::poGetTimeLValues() { return &m_series[0]; }
std::vector<double>* CScopelixQ5Axis::poGetPosNomLValues() { return &m_series[1]; }
std::vector<double>* CScopelixQ5Axis::poGetPosLValues() { return &m_series[2]; }
std::vector<double>* CScopelixQ5Axis::poGetTimeMValues() { return &m_series[3]; }
std::vector<double>* CScopelixQ5Axis::poGetPosNomMValues() { return &m_series[4]; }
std::vector<double>* CScopelixQ5Axis::poGetPosMValues() { return &m_series[5]; }
std::vector<double>* CScopelixQ5Axis::poGetOutputValues() { return &m_series[6]; }

// ---------------------------------------------------------------------------------------------

CScopelixQ5Data::CScopelixQ5Data()
{
    ResetDataExtension();
}

CScopelixQ5Data::~CScopelixQ5Data()
{
    DeleteContents();
    ResetDataExtension();
}

void CScopelixQ5Data::Add(CScopelixQ5Io* io)
{
    m_ios.push_back(io);
}

void CScopelixQ5Data::Add(CScopelixQ5Axis* axis)
{
    m_axes.push_back(axis);
}

unsigned CScopelixQ5Data::uiGetSamples() const
{
    return std::min({m_ios.uiGetSamples(), m_axes.uiGetSamples(), m_ioTime.uiGetSamples()});
}

unsigned CScopelixQ5Data::uiGetMaxSamples() const
{
    return kMaxSamples;
}

void CScopelixQ5Data::CheckWritable() const
{
    // Refused before a byte is written: such a file could not be read back.
    if (uiGetSamples() == 0)
        throw std::logic_error("The trace has no samples; a native trace file needs at least one.");
    if (m_ios.size() > 0xFFFFu)
        throw std::logic_error("The trace has " + std::to_string(m_ios.size())
                               + " IOs; a native trace file holds at most 65535.");
    if (m_axes.size() > 0xFFFFu)
        throw std::logic_error("The trace has " + std::to_string(m_axes.size())
                               + " axes; a native trace file holds at most 65535.");
}

unsigned CScopelixQ5Data::uiWrite(const std::string& path)
{
    const EFileKind kind = eGetFileKind(path);
    if (kind == EFileKind::eOther)
        throw std::logic_error("Unknown file format '" + path + "'.");
    CheckWritable();

    CAtomicFile file(path);
    unsigned samples = 0;
    try {
        if (kind == EFileKind::ePad) {
            io::gzip_params params(io::gzip::default_compression, io::gzip::deflated, 15, 8,
                                   io::gzip::default_strategy);
            params.mtime = 0;
            io::filtering_ostream gzip;
            gzip.push(io::gzip_compressor(params, kGzipBufferSize));
            gzip.push(*file.poStream(), kGzipBufferSize);
            gzip.exceptions(std::ios_base::badbit | std::ios_base::failbit);
            samples = uiWriteQ5(&gzip);
            gzip.reset(); // completes the gzip member
        } else {
            samples = uiWriteQ5(file.poStream());
        }
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& e) {
        const std::string cause = file.strGetWriteError();
        throw std::logic_error("Could not write file '" + path + "': "
                               + (cause.empty() ? std::string(e.what()) : cause));
    }
    file.Commit();
    return samples;
}

unsigned CScopelixQ5Data::uiWriteQ5(std::ostream* stream)
{
    CheckWritable();
    m_ios.CreateQ5Names();
    m_axes.CreateQ5Names();
    const unsigned samples = std::min(uiGetSamples(), uiGetMaxSamples());

    WriteUint16(stream, static_cast<std::uint16_t>(samples));
    m_ios.WriteHeader(stream);
    m_axes.WriteHeader(stream);

    // A record is the time, every IO and the seven series of every axis; one record at a time is
    // encoded into one buffer, from the columns gathered once.
    std::vector<const double*> columns;
    columns.reserve(1 + m_ios.size() + CScopelixQ5Axis::kSeries * m_axes.size());
    columns.push_back(m_ioTime.oGetValues().data());
    for (const CScopelixQ5Io* io : m_ios)
        columns.push_back(io->oGetValues().data());
    for (const CScopelixQ5Axis* axis : m_axes) {
        for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k)
            columns.push_back(axis->oSeries(k).data());
    }
    std::vector<unsigned char> record(8 * columns.size());
    for (unsigned i = 0; i < samples; ++i) {
        unsigned char* p = record.data();
        for (const double* column : columns) {
            StoreLittle<double>(p, column[i]);
            p += 8;
        }
        stream->write(reinterpret_cast<const char*>(record.data()),
                      static_cast<std::streamsize>(record.size()));
    }

    WriteDataExtension(stream);
    return samples;
}

unsigned CScopelixQ5Data::uiRead(const std::string& path, bool* cut)
{
    if (cut != nullptr)
        *cut = false;
    const EFileKind kind = eGetFileKind(path);

    std::ifstream file;
    file.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    errno = 0;
    file.open(path, std::ios_base::in | std::ios_base::binary);
    if (kind == EFileKind::eOther)
        return uiReadAscii(static_cast<std::istream*>(&file), cut, true);
    return uiReadNative(&file, kind == EFileKind::ePad);
}

unsigned CScopelixQ5Data::uiReadNative(std::istream* file, bool compressed)
{
    if (!compressed)
        return uiReadQ5(file);

    const CGzipMember member(kGzipBufferSize);
    io::filtering_istream gzip;
    gzip.push(member, kGzipBufferSize);
    gzip.push(CFileDevice(file), kGzipBufferSize);
    gzip.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    SReadEnd& end = m_oReadEnd;
    unsigned samples = 0;
    try {
        samples = uiReadQ5(&gzip);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The header was not read whole: the gzip layer says why, where it failed.
        switch (member.eGetFailure()) {
        case CGzipMember::EFailure::eNone:
            throw;
        case CGzipMember::EFailure::eCut:
            end.eStop = SReadEnd::eCut;
            end.strCause = member.strGetFailure();
            end.bUnchecked = true;
            errno = 0;
            throw CReadFailure(kHeaderCut);
        case CGzipMember::EFailure::eReadError:
            end.eStop = SReadEnd::eReadError;
            end.strCause = member.strGetFailure();
            end.bUnchecked = true;
            throw CReadFailure(end.strCause);
        case CGzipMember::EFailure::eDamaged:
            DeleteContents();
            errno = 0;
            throw CReadFailure(member.strGetFailure());
        }
    }
    // zlib checks the CRC-32 and the length of the trailer once the member's data are read: a
    // member that has not failed yet is read to its end, whatever follows the extension.
    if (member.eGetFailure() == CGzipMember::EFailure::eNone) {
        gzip.clear();
        gzip.exceptions(std::ios_base::badbit);
        char rest[kGzipBufferSize];
        try {
            while (gzip.read(rest, sizeof rest)) { }
        } catch (const CReadFailure&) {
            // The member holds it.
        }
    }
    switch (member.eGetFailure()) {
    case CGzipMember::EFailure::eNone:
        // The gzip stream is whole: data that end inside the extension are no cut of the file,
        // the extension itself is damaged.
        if (end.eStop == SReadEnd::eCut && end.ePart == SReadEnd::eExtension) {
            end.eStop = SReadEnd::eDamagedExtension;
            end.strCause = "the data end inside it";
        }
        break;
    case CGzipMember::EFailure::eCut:
    case CGzipMember::EFailure::eReadError:
        // The file ends early, or cannot be read to its end: what was read before is kept (the
        // samples before a cut inside them; every sample, and the extension as far as it was
        // read, after them), unchecked, since the checksum was not reached. Where the reading of
        // the data ended there, the gzip layer says why.
        end.bUnchecked = true;
        if (end.eStop == SReadEnd::eEndOfData || end.eStop == SReadEnd::eReadError) {
            end.eStop = member.eGetFailure() == CGzipMember::EFailure::eCut ? SReadEnd::eCut
                                                                            : SReadEnd::eReadError;
            end.strCause = member.strGetFailure();
        }
        break;
    case CGzipMember::EFailure::eDamaged:
        // Bytes that do not inflate or do not match the trailer, bytes after it: nothing of the
        // file is used.
        DeleteContents();
        errno = 0;
        throw CReadFailure(member.strGetFailure());
    }
    return samples;
}

unsigned CScopelixQ5Data::uiReadQ5(std::istream* stream)
{
    DeleteContents();
    SReadEnd& end = m_oReadEnd;

    // Every byte goes through the counter, which knows where in the data the reading stands. A
    // short read leaves the stream at its end; a stream buffer that fails leaves it bad.
    CCountingBuffer counter(stream->rdbuf());
    std::istream in(&counter);
    in.exceptions(std::ios_base::badbit);
    const auto stop = [&](SReadEnd::EPart part, const std::exception& error) {
        end.ePart = part;
        end.ullOffset = counter.ullGetOffset();
        if (in.eof()) {
            end.eStop = SReadEnd::eCut;
            end.strCause = "unexpected end of file";
        } else {
            end.eStop = SReadEnd::eReadError;
            end.strCause = strCauseOf(error);
        }
    };

    unsigned samples = 0;
    try {
        samples = uiReadUint16(&in);
        end.uiHeaderSamples = samples;
        m_ios.ReadHeader(&in, 0);
        m_axes.ReadHeader(&in, 0);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        stop(SReadEnd::eHeader, error);
        if (end.eStop == SReadEnd::eCut)
            errno = 0;
        throw CReadFailure(end.eStop == SReadEnd::eCut ? kHeaderCut : end.strCause);
    }

    // The series in record order: the time, every IO, the seven series of every axis.
    std::vector<std::vector<double>*> columns;
    columns.reserve(1 + m_ios.size() + CScopelixQ5Axis::kSeries * m_axes.size());
    columns.push_back(m_ioTime.poGetValues());
    for (CScopelixQ5Io* io : m_ios)
        columns.push_back(io->poGetValues());
    for (CScopelixQ5Axis* axis : m_axes) {
        for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k)
            columns.push_back(&axis->oSeries(k));
    }
    const std::size_t recordBytes = 8 * columns.size();

    // Reserve no more than the data can hold; the series grow as the records arrive.
    const std::uint64_t remaining = counter.ullGetRemaining();
    const std::uint64_t reservable
        = remaining == std::numeric_limits<std::uint64_t>::max() ? kPadReserveBytes : remaining;
    const std::size_t reserve
        = static_cast<std::size_t>(std::min<std::uint64_t>(samples, reservable / recordBytes));
    for (std::vector<double>* column : columns)
        column->reserve(reserve);

    std::vector<unsigned char> record(recordBytes);
    for (unsigned i = 0; i < samples; ++i) {
        try {
            FileRead(&in, record.data(), static_cast<unsigned>(recordBytes));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            // Keep the records read completely; a partial record is dropped from every series.
            // The caller reports the stop with the file's name; the log keeps the detail.
            stop(SReadEnd::eSamples, error);
            end.uiSamples = i;
            qWarning().noquote() << QStringLiteral("Failed to read sample %1:\n%2")
                                        .arg(i)
                                        .arg(QString::fromLocal8Bit(error.what()));
            return i;
        }
        const unsigned char* p = record.data();
        for (std::vector<double>* column : columns) {
            column->push_back(tLoadLittle<double>(p));
            p += 8;
        }
    }
    end.uiSamples = samples;

    // Data that end right after the records hold no extension.
    try {
        if (std::char_traits<char>::eq_int_type(in.peek(), std::char_traits<char>::eof())) {
            end.ullOffset = counter.ullGetOffset();
            return samples;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        stop(SReadEnd::eEnd, error);
        return samples;
    }
    try {
        LoadDataExtension(&in);
    } catch (const CUnknownLabelVersion& label) {
        end.eStop = SReadEnd::eUnknownLabelVersion;
        end.ePart = SReadEnd::eExtension;
        end.ulVersion = label.ulGetVersion();
        end.ullOffset = counter.ullGetOffset();
        return samples;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Failed to read file information:\n%1")
                                    .arg(QString::fromLocal8Bit(error.what()));
        if (in.eof() || in.bad()) {
            stop(SReadEnd::eExtension, error);
        } else {
            end.eStop = SReadEnd::eDamagedExtension;
            end.ePart = SReadEnd::eExtension;
            end.ullOffset = counter.ullGetOffset();
            end.strCause = strPlainText(error);
        }
        return samples;
    }
    end.ullOffset = counter.ullGetOffset();
    // LoadDataExtension ends quietly where the data end inside the extension's version.
    if (in.fail()) {
        end.eStop = SReadEnd::eCut;
        end.ePart = SReadEnd::eExtension;
        end.strCause = "unexpected end of file";
        return samples;
    }
    if (end.eStop == SReadEnd::eUnknownExtensionVersion)
        return samples;

    // What follows a whole extension is not read; it is counted.
    std::uint64_t left = counter.ullGetRemaining();
    if (left == std::numeric_limits<std::uint64_t>::max()) {
        try {
            while (!in.eof())
                in.ignore(kSkipBytes);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            if (counter.ullGetOffset() == end.ullOffset) {
                stop(SReadEnd::eEnd, error);
                return samples;
            }
        }
        left = counter.ullGetOffset() - end.ullOffset;
    }
    if (left > 0) {
        end.eStop = SReadEnd::eBytesAfterExtension;
        end.ullBytesLeft = left;
    }
    return samples;
}

CScopelixQ5IoTime* CScopelixQ5Data::poGetIoTime()
{
    return &m_ioTime;
}

void CScopelixQ5Data::GetIoNames(CScopelixQ5Io::EType type, std::vector<std::string>* names) const
{
    for (const CScopelixQ5Io* io : m_ios) {
        if (type == CScopelixQ5Io::eTypeAll || io->eGetType() == type)
            names->push_back(io->strGetName());
    }
    if (type == CScopelixQ5Io::eTypeAll || type == CScopelixQ5Io::eTypeAnalog)
        names->push_back(kTimeIoName);
    if (type == CScopelixQ5Io::eTypeAll || type == CScopelixQ5Io::eTypeBoolean)
        m_booleans.GetIoNames(names);
}

CScopelixQ5Io* CScopelixQ5Data::poGetIo(const std::string& name)
{
    if (CScopelixQ5Io* io = m_ios.poGetEntry(name))
        return io;
    if (bCompareNoCase(name, kTimeIoName))
        return &m_ioTime;
    return poGetBooleanIo(name);
}

void CScopelixQ5Data::GetAxesNames(std::vector<std::string>* names) const
{
    for (const CScopelixQ5Axis* axis : m_axes)
        names->push_back(axis->strGetName());
}

CScopelixQ5Axis* CScopelixQ5Data::poGetAxis(const std::string& name) const
{
    return m_axes.poGetEntry(name);
}

unsigned long CScopelixQ5Data::ulGetExtensionVersion() const
{
    return m_ulExtensionVersion;
}

CLabelList* CScopelixQ5Data::poGetLabelList()
{
    return &m_labels;
}

CBooleanList* CScopelixQ5Data::poGetBooleanList()
{
    return &m_booleans;
}

void CScopelixQ5Data::SetFileComment(const std::string& comment)
{
    m_strFileComment = comment;
}

std::string CScopelixQ5Data::strGetFileComment() const
{
    return m_strFileComment;
}

CFileInformation* CScopelixQ5Data::poGetFileInformation()
{
    return &m_fileInformation;
}

void CScopelixQ5Data::DeleteContents()
{
    m_ios.DeleteAll();
    m_axes.DeleteAll();
    m_ioTime.poGetValues()->clear();
    m_ioTime.poGetValues()->shrink_to_fit();
    m_oReadEnd = SReadEnd();
    ResetDataExtension();
}

void CScopelixQ5Data::CopySamples(CScopelixQ5Data* source, unsigned start, unsigned count)
{
    m_ioTime.CopySamples(source->poGetIoTime(), start, count);
    m_fileInformation = *source->poGetFileInformation();
    m_strFileComment = source->strGetFileComment();
    m_ulExtensionVersion = source->ulGetExtensionVersion();

    auto copyIos = [&](CScopelixQ5Io::EType type, CScopelixQ5ListIos* target) {
        std::vector<std::string> names;
        source->GetIoNames(type, &names);
        for (const std::string& name : names) {
            CScopelixQ5Io* from = source->poGetIo(name);
            if (from == nullptr)
                continue;
            std::unique_ptr<CScopelixQ5Io> io(new CScopelixQ5Io(from->eGetType()));
            io->SetName(from->strGetName());
            io->CopySamples(from, start, count);
            target->push_back(io.release());
        }
    };
    copyIos(CScopelixQ5Io::eTypeAnalog, &m_ios);
    copyIos(CScopelixQ5Io::eTypeDigital, &m_ios);

    std::vector<std::string> axisNames;
    source->GetAxesNames(&axisNames);
    for (const std::string& name : axisNames) {
        CScopelixQ5Axis* from = source->poGetAxis(name);
        if (from == nullptr)
            continue;
        std::unique_ptr<CScopelixQ5Axis> axis(new CScopelixQ5Axis());
        axis->SetName(from->strGetName());
        axis->CopySamples(from, start, count);
        m_axes.push_back(axis.release());
    }
    // The boolean IOs are not copied: the copy has no boolean list to derive them from.
}

} // namespace NLibQ7Plc
} // namespace NVirdak
