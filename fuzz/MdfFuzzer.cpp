// Any bytes as an MDF 4 file held in memory: the reader either refuses them or reads them; then
// every frame is produced, the count it announced is the count it yields, the metadata's
// comment is terminated, and a reading that stopped names a record inside the file and a cause
// (where a file cut short ends between two records, the end of the file).

#include "MdfFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = mdf::MdfFile::Create(data, size);
    if (!file)
        return 0;
    const mdf::FileInfo info = file->getFileInfo();
    if (std::memchr(info.Comment, 0, sizeof info.Comment) == nullptr)
        std::abort();
    const mdf::ReadEnd& end = file->getReadEnd();
    const bool inside = end.offset < size || (end.fileEnds && end.offset == size);
    if (end.stopped ? !inside || end.cause.empty() : end.offset != 0 || !end.cause.empty())
        std::abort();
    std::uint64_t frames = 0;
    volatile unsigned sum = 0;
    for (const mdf::CANRecord& r : file->getCANIterator()) {
        ++frames;
        if (r.DataBytes.size() > r.DataLength || r.DataBytes.size() > 64)
            std::abort();
        sum += r.ID + r.BusChannel + r.DLC + r.IDE + r.Dir + r.EDL + r.BRS;
        for (std::uint8_t b : r.DataBytes)
            sum += b;
    }
    if (frames != info.CANMessages)
        std::abort();
    // A second pass reads the same frames.
    std::uint64_t again = 0;
    for (auto it = file->getCANIterator().begin(); it != file->getCANIterator().end(); ++it)
        ++again;
    if (again != frames)
        std::abort();
    return 0;
}
