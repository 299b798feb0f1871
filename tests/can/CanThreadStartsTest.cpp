// The threads of a CAN conversion where the system starts none of them or only the first (as under
// a small process limit, through common/ThreadStarts.cpp): the reading pool of a text trace, the
// passes over its blocks, the helpers that map the value arrays and the message threads each leave
// their work to the threads that did start or to the conversion's own thread, and the IOs are
// those of the trace.

#include "DBCReaderLib.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"
#include "ThreadStarts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace cantest;

namespace {

const char* const driveAndOther = "BU_: N\n"
                                  "BO_ 416 Drive: 8 N\n"
                                  " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" N\n"
                                  " SG_ Gear : 16|1@1+ (1,0) [0|1] \"\" N\n"
                                  "BO_ 688 Other: 8 N\n"
                                  " SG_ Level : 4|12@0- (0.5,-3) [0|0] \"%\" N\n";

class CanThreadStarts : public ConversionTest
{
};

} // namespace

TEST_F(CanThreadStarts, AConversionWorksWithTheThreadsItGets)
{
    useDbc(driveAndOther);
    std::unique_ptr<DBCReaderLib> reader(loadDbc(folder.path(), "reference.dbc", driveAndOther));
    // Frames of both messages a millisecond apart (a ".trc" counts in milliseconds), their bytes
    // counting up.
    std::vector<mdf::CANRecord> frames;
    std::string text = ";$FILEVERSION=1.1\n";
    for (int i = 0; i < 600; ++i) {
        const std::uint32_t id = i % 3 == 0 ? 0x2B0 : 0x1A0;
        std::vector<std::uint8_t> bytes(8);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<std::uint8_t>(i * (k + 1));
        char line[96];
        std::snprintf(line, sizeof line, "%d) %d.0 Rx %08X 8 ", i + 1, i, id);
        text += line;
        for (const std::uint8_t byte : bytes) {
            std::snprintf(line, sizeof line, " %02X", byte);
            text += line;
        }
        text += "\n";
        frames.push_back(frame(id, bytes, std::int64_t(i) * 1000000));
    }
    const std::string path = folder.file("trace.trc");
    dbctest::writeFile(path, text);

    ThreadStarts::Watch watch(std::chrono::minutes(5));
    for (const int allowed : { 0, 1 }) {
        SCOPED_TRACE(testing::Message() << "threads allowed: " << allowed);
        source.SetThreadLimit(4);
        // Several threads also for the few frames of a test; blocks of a few lines each.
        source.SetValuesPerThread(1);
        source.blockSize = 300;
        source.setFile(QString::fromStdString(path));
        source.clear();
        {
            const ThreadStarts::Watch::Running running =
                watch.place("a conversion, threads allowed: " + std::to_string(allowed));
            const ThreadStarts::Limit limit(allowed);
            source.convertHere();
            EXPECT_GT(limit.refused(), 0);
        }
        ASSERT_EQ(values("t").size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(values("t")[i], double(i) / 1000.0) << i;
        expectMessages(frames, *reader, { 0x1A0u, 0x2B0u });
    }
}
