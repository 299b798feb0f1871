/*
 * Writes a file so that its path shows either the old content or the complete new one. The
 * constructor creates a hidden temporary beside the target and wraps its descriptor in a buffered
 * std::ostream. Commit then flushes, sets the permission bits, fsyncs, closes and renames the
 * temporary over the path. Discard, also run by the destructor, closes and unlinks whatever is
 * left. A path that names an existing device or pipe is written in place, and Commit only closes
 * it.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

std::string strErrno(int error)
{
    return std::strerror(error);
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t GetUmask()
{
    // The value on the status line is octal: "Umask:\t0022" gives 022, since strtoul skips the
    // tab.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

} // namespace

// Output-only buffer of 65536 bytes over a raw descriptor; the first failed write is kept, and
// every later flush throws it again without writing.
class CAtomicFile::CFdStreamBuf : public std::streambuf
{
public:
    explicit CFdStreamBuf(int fd)
        : m_iFd(fd)
        , m_buffer(1 << 16)
    {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

    int iGetError() const { return m_iError; }

protected:
    // A failed write throws: a filter chain in front of this buffer would otherwise retry
    // a sink that takes nothing for ever.
    int_type overflow(int_type c) override
    {
        Flush();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        Flush();
        return 0;
    }

    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        // Drains only when full: 100000 bytes into an empty buffer copy 65536, write them, then
        // leave 34464 buffered.
        std::streamsize done = 0;
        while (done < count) {
            if (pptr() == epptr())
                Flush();
            const std::streamsize room = epptr() - pptr();
            const std::streamsize n = std::min(room, count - done);
            std::memcpy(pptr(), data + done, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            done += n;
        }
        return done;
    }

private:
    void Flush()
    {
        if (m_iError != 0)
            throw std::ios_base::failure(strErrno(m_iError));
        const char* p = pbase();
        while (p < pptr()) {
            // write may take fewer bytes than asked, so the loop resumes at the first unwritten
            // byte; EINTR is retried.
            const ssize_t written = ::write(m_iFd, p, static_cast<std::size_t>(pptr() - p));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                m_iError = errno;
                throw std::ios_base::failure(strErrno(m_iError));
            }
            p += written;
        }
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

    int m_iFd;
    int m_iError = 0;
    std::vector<char> m_buffer;
};

CAtomicFile::CAtomicFile(const std::string& path)
    : m_strPath(path)
{
    const std::string::size_type slash = path.rfind('/');
    // For "/data/run.trc" the folder is "/data/" and the name is "run.trc".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    struct stat target;
    if (!name.empty() && ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)
        && !S_ISDIR(target.st_mode)) {
        m_iFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_iFd < 0)
            throw std::logic_error("Could not open file '" + path + "' for writing.");
        m_bDirect = true;
        m_buffer.reset(new CFdStreamBuf(m_iFd));
        m_stream.reset(new std::ostream(m_buffer.get()));
        m_stream->exceptions(std::ios_base::badbit | std::ios_base::failbit);
        return;
    }

    std::vector<char> templ;
    // For that path the pattern is "/data/.run.trc.XXXXXX", in the same folder, so the final
    // rename stays within one file system.
    const std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + name
                                + ".XXXXXX";
    templ.assign(pattern.begin(), pattern.end());
    templ.push_back('\0');
    if (!name.empty())
        m_iFd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (m_iFd < 0)
        throw std::logic_error("Could not open file '" + path + "' for writing.");
    m_strTempPath = templ.data();

    m_buffer.reset(new CFdStreamBuf(m_iFd));
    m_stream.reset(new std::ostream(m_buffer.get()));
    m_stream->exceptions(std::ios_base::badbit | std::ios_base::failbit);
}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

std::string CAtomicFile::strGetWriteError() const
{
    return m_buffer && m_buffer->iGetError() != 0 ? strErrno(m_buffer->iGetError()) : std::string();
}

// Unlinks only the temporary, never the target; both members are cleared, so a second call does
// nothing.
void CAtomicFile::Discard()
{
    if (m_iFd >= 0) {
        ::close(m_iFd);
        m_iFd = -1;
    }
    if (!m_strTempPath.empty()) {
        ::unlink(m_strTempPath.c_str());
        m_strTempPath.clear();
    }
}

void CAtomicFile::Commit()
{
    auto fail = [this](const std::string& cause) {
        Discard();
        throw std::logic_error("Could not write file '" + m_strPath + "': " + cause);
    };

    // A flush error is caught here and reported below, with its errno text, through fail.
    try {
        m_stream->flush();
    } catch (const std::exception&) {
    }
    if (!m_stream->good() || m_buffer->iGetError() != 0)
        fail(m_buffer->iGetError() != 0 ? strErrno(m_buffer->iGetError()) : std::string("write failed"));

    if (m_bDirect) {
        const int fd = m_iFd;
        // Cleared before close so that fail's Discard does not close this descriptor again.
        m_iFd = -1;
        if (::close(fd) != 0)
            fail(strErrno(errno));
        return;
    }

    // The new file gets the permission bits of the file it replaces, or the usual ones.
    struct stat target;
    // With umask 022 a new file gets 0644; a replaced file's bits are carried over, setuid, setgid
    // and sticky included.
    const mode_t mode = ::stat(m_strPath.c_str(), &target) == 0 ? (target.st_mode & 07777)
                                                                 : (0666 & ~GetUmask());
    if (::fchmod(m_iFd, mode) != 0)
        fail(strErrno(errno));
    // The data reaches the disk before the name points to it.
    if (::fsync(m_iFd) != 0)
        fail(strErrno(errno));
    const int fd = m_iFd;
    m_iFd = -1;
    if (::close(fd) != 0)
        fail(strErrno(errno));
    if (::rename(m_strTempPath.c_str(), m_strPath.c_str()) != 0)
        fail(strErrno(errno));
    // Cleared so that the destructor's Discard does not unlink a later file of that name.
    m_strTempPath.clear();
}

} // namespace NLibQ7Plc
} // namespace NVirdak
