#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace NVirdak {
namespace NLibQ7Plc {

// A file that replaces its target only when it was written completely: the bytes go to a
// temporary file in the target's folder, which Commit flushes, syncs, gives the target's
// permission bits and renames over the target. A file that is not committed is removed, and
// the target stays as it was. An existing target that is no regular file (a device, a pipe)
// cannot be replaced so: it is written directly.
class CAtomicFile
{
public:
    // Throws std::logic_error "Could not open file '<path>' for writing." when the temporary
    // file cannot be created.
    explicit CAtomicFile(const std::string& path);
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;
    ~CAtomicFile();

    // The stream throws std::ios_base::failure as soon as a write fails.
    std::ostream* poStream() { return m_stream.get(); }

    // Throws std::logic_error naming the target and the cause; the temporary file is removed.
    void Commit();

    // The cause of the first failed write, or "" when none failed.
    std::string strGetWriteError() const;

private:
    class CFdStreamBuf;

    void Discard();

    std::string m_strPath;
    std::string m_strTempPath;
    int m_iFd = -1;
    bool m_bDirect = false;
    std::unique_ptr<CFdStreamBuf> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
};

} // namespace NLibQ7Plc
} // namespace NVirdak
