/*
 * Checks the reader of tab-separated text traces. The first line that is neither empty nor a
 * comment is the header: its first field names the time IO and the others name analog IOs, and
 * each later line is one sample. Lines starting with '#' are gathered into the file comment
 * wherever they stand, a decimal comma reads as a point, and field-count errors are thrown as
 * std::logic_error only after the values are stored. Text is read from strings, seekable and
 * unseekable streams and files, and a text trace is written as a native file and read back.
 */
#include "MessageCapture.h"
#include "TraceBytes.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace NVirdak::NLibQ7Plc;

namespace {

using Values = std::vector<double>;

// An IO missing by name gives the single value -999, so comparisons fail instead of dereferencing
// null.
Values values(CScopelixQ5Data& trace, const std::string& name)
{
    CScopelixQ5Io* io = trace.poGetIo(name);
    return io ? io->oGetValues() : Values{-999.0};
}

std::vector<std::string> ioNames(const CScopelixQ5Data& trace)
{
    std::vector<std::string> names;
    for (const CScopelixQ5Io* io : trace.oGetIos())
        names.push_back(io->strGetName());
    return names;
}

// With readSamples false the header is read and the lines are counted, but no values are stored.
unsigned readText(CScopelixQ5Data* trace, const std::string& text, bool* cut = nullptr,
                  bool readSamples = true)
{
    bool ignored = false;
    return trace->uiReadAscii(text.c_str(), cut ? cut : &ignored, readSamples);
}

} // namespace

TEST(TabText, ExampleWithCommentAndDecimalComma)
{
    CScopelixQ5Data trace;
    // The return value is the sample count; '#made by hand' becomes 'made by hand' plus a newline,
    // '3,5' reads as 3.5, and the time column is not among the IOs.
    EXPECT_EQ(readText(&trace, "#made by hand\nt\tA\tB\n0\t1\t2\n0.5\t3,5\t4\n"), 2u);
    EXPECT_EQ(trace.poGetIoTime()->strGetName(), "t");
    EXPECT_EQ(trace.poGetIoTime()->oGetValues(), (Values{0.0, 0.5}));
    EXPECT_EQ(ioNames(trace), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(values(trace, "A"), (Values{1.0, 3.5}));
    EXPECT_EQ(values(trace, "B"), (Values{2.0, 4.0}));
    EXPECT_EQ(trace.strGetFileComment(), "made by hand\n");
    EXPECT_TRUE(trace.oGetAxes().empty());
    EXPECT_EQ(trace.oGetIos()[0]->eGetType(), CScopelixQ5Io::eTypeAnalog);
}

TEST(TabText, CommentsAnywhereAndLineEnds)
{
    const std::string expectedComment = "one\ntwo\n";
    // LF, CRLF, LF CR and CR alone each end a line, blank lines are dropped, and a comment after
    // the first data line still joins the file comment.
    const char* texts[] = {
        "#one\nt\tA\n1\t2\n#two\n3\t4\n",
        "#one\r\nt\tA\r\n1\t2\r\n#two\r\n3\t4\r\n",
        "#one\n\rt\tA\n\r1\t2\n\r#two\n\r3\t4\n\r",
        "#one\rt\tA\r1\t2\r#two\r3\t4",
        "\n\n\r\n#one\n\n\nt\tA\n\n1\t2\r\r#two\n3\t4\n\n\n",
    };
    for (const char* text : texts) {
        CScopelixQ5Data trace;
        EXPECT_EQ(readText(&trace, text), 2u) << text;
        EXPECT_EQ(trace.poGetIoTime()->oGetValues(), (Values{1, 3}));
        EXPECT_EQ(values(trace, "A"), (Values{2, 4}));
        EXPECT_EQ(trace.strGetFileComment(), expectedComment);
    }
}

TEST(TabText, FieldsAndTrimming)
{
    CScopelixQ5Data trace;
    // The trailing tab of the header and the leading tab of the line go with the trimming.
    EXPECT_EQ(readText(&trace, "t\tA\t\n\t5\t6\n"), 1u);
    EXPECT_EQ(ioNames(trace), (std::vector<std::string>{"A"}));
    EXPECT_EQ(trace.poGetIoTime()->oGetValues(), (Values{5}));
    EXPECT_EQ(values(trace, "A"), (Values{6}));

    // Numbers as Qt's locale-independent conversion reads them, blanks around them allowed.
    const std::vector<std::string> fields = {
        "1e3", "abc", " 2.5 ", "+2", "-.5", "5.", "1E-3", "inf", "-inf", "nan", "0x10", "1e",
        "12-3", "1.2.3", "", "  ", "1,5", "-0", "1e400", "123456789012345678901234567890",
        "0.1000000000000000055511151231257827", "4.9e-324", "--1", "1 2"};
    std::string header = "t";
    std::string line = "0";
    for (std::size_t k = 0; k < fields.size(); ++k) {
        header += "\tc" + std::to_string(k);
        line += "\t" + fields[k];
    }
    ASSERT_EQ(readText(&trace, header + "\n" + line + "\n"), 1u);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        QString field = QString::fromStdString(fields[k]);
        field.replace(QLatin1Char(','), QLatin1Char('.'));
        const double expected = field.toDouble();
        const double got = values(trace, "c" + std::to_string(k)).at(0);
        // NaN never equals itself, so it is checked apart.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << fields[k];
        else
            EXPECT_EQ(got, expected) << "field '" << fields[k] << "'";
    }
    EXPECT_EQ(values(trace, "c0").at(0), 1000.0);
    EXPECT_EQ(values(trace, "c1").at(0), 0.0);
}

TEST(TabText, NonAsciiTextTakesTheSameRules)
{
    CScopelixQ5Data trace;
    // '1,5' gives time 1.5, the non-numeric field under the first header reads as 0, and the
    // header bytes are kept as they are.
    EXPECT_EQ(readText(&trace, "t\t\xC3\x96l\tB\n1,5\t\xC3\xA4\t2.25\n"), 1u);
    EXPECT_EQ(ioNames(trace), (std::vector<std::string>{"\xC3\x96l", "B"}));
    EXPECT_EQ(trace.poGetIoTime()->oGetValues(), (Values{1.5}));
    EXPECT_EQ(values(trace, "\xC3\x96l"), (Values{0.0}));
    EXPECT_EQ(values(trace, "B"), (Values{2.25}));
}

TEST(TabText, FieldCountErrorsKeepTheValues)
{
    struct Row
    {
        const char* text;
        const char* error;
        Values b;
    };
    // In the third row the first line lacks B, so B gets 0; the second line has a field too many,
    // which is dropped, so B gets 4; both faults give the combined message.
    const Row rows[] = {
        {"t\tA\tB\n0\t1\t2\n1\t3\n", "Less samples than headers", {2, 0}},
        {"t\tA\tB\n0\t1\t2\t9\n1\t3\t4\n", "More samples than headers", {2, 4}},
        {"t\tA\tB\n0\t1\n1\t3\t4\t5\n", "More and less samples than headers", {0, 4}},
    };
    for (const Row& row : rows) {
        CScopelixQ5Data trace;
        try {
            readText(&trace, row.text);
            ADD_FAILURE() << row.text;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), row.error);
        }
        // B holds values from lines after a faulty one, so the exception comes only after the
        // whole text is read.
        EXPECT_EQ(values(trace, "B"), row.b) << row.text;
        EXPECT_EQ(trace.poGetIoTime()->oGetValues(), (Values{0, 1}));
    }
}

TEST(TabText, EmptyAndHeaderOnly)
{
    for (const char* text : {"", "\n\r\n", "#a\n#b\n"}) {
        CScopelixQ5Data trace;
        try {
            readText(&trace, text);
            ADD_FAILURE() << text;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Error: The file is empty.");
        }
        // Comment lines are still gathered when the text has no header.
        EXPECT_EQ(trace.strGetFileComment(), std::string(text) == "#a\n#b\n" ? "a\nb\n" : "");
    }
    CScopelixQ5Data trace;
    // A header alone creates the IOs and gives 0 samples without an error.
    EXPECT_EQ(readText(&trace, "time\tA\tB\n"), 0u);
    EXPECT_EQ(ioNames(trace), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(trace.uiGetSamples(), 0u);
}

TEST(TabText, HeaderOnlyRead)
{
    std::string text = "t\tA\n";
    for (int i = 0; i < 10; ++i)
        text += std::to_string(i) + "\t1\n";
    CScopelixQ5Data trace;
    // All 10 data lines are counted although none is stored.
    EXPECT_EQ(readText(&trace, text, nullptr, false), 10u);
    EXPECT_EQ(values(trace, "A"), Values{});
    EXPECT_EQ(trace.poGetIoTime()->uiGetSamples(), 0u);
}

TEST(TabText, LineLimit)
{
    // `breaks` line breaks ending non-empty lines: a header and breaks - 1 data lines.
    auto text = [](std::size_t breaks) {
        std::string t = "t\n";
        t.reserve(2 * breaks + 8);
        for (std::size_t i = 1; i < breaks; ++i)
            t += "1\n";
        return t;
    };
    struct Row
    {
        std::size_t breaks;
        bool cut;
        unsigned samples;
    };
    // A header and 3,999,997 data lines pass unflagged. From 3,999,999 line breaks on, cut is set
    // even when all lines are kept, and at most 4,000,001 lines are taken, which is 4,000,000
    // samples after the header.
    const Row rows[] = {
        {3999998, false, 3999997},
        {3999999, true, 3999998}, // flagged although nothing is dropped
        {4000001, true, 4000000},
        {4000010, true, 4000000}, // 4,000,001 lines are taken
    };
    for (const Row& row : rows) {
        std::string t = text(row.breaks);
        CScopelixQ5Data trace;
        bool cut = false;
        EXPECT_EQ(trace.uiReadAscii(&t[0], &cut, false), row.samples) << row.breaks;
        EXPECT_EQ(cut, row.cut) << row.breaks;
    }
    // The line splitter on its own.
    std::string t = "a\r\n\r\nb\n#c\r";
    std::vector<std::string> lines;
    bool cut = false;
    CScopelixQ5Data trace;
    // Splitting drops empty lines, treats CR and LF alike and keeps comment lines in the list.
    EXPECT_TRUE(trace.bReadFileArray(&t[0], &lines, &cut));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "#c"}));
    EXPECT_FALSE(cut);
    EXPECT_TRUE(bIsCommentLine("#x"));
    EXPECT_FALSE(bIsCommentLine(""));
    // A comment line needs '#' as its very first character.
    EXPECT_FALSE(bIsCommentLine(" #x"));
}

TEST(TabText, StreamsAndFiles)
{
    // More than the first 102400-byte buffer, so that it grows.
    std::string text = "#big\nt\tA\n";
    unsigned lines = 0;
    while (text.size() < 350000) {
        text += std::to_string(lines) + "\t" + std::to_string(lines * 0.5) + "\n";
        ++lines;
    }
    std::istringstream stream(text);
    CScopelixQ5Data trace;
    bool cut = true;
    EXPECT_EQ(trace.uiReadAscii(&stream, &cut, true), lines);
    // The stream reader leaves cut as it was given, while uiRead below sets it to false.
    EXPECT_TRUE(cut) << "never cleared by the text reader itself";
    EXPECT_EQ(values(trace, "A").back(), (lines - 1) * 0.5);

    QTemporaryDir dir;
    // The extension of the name does not change how the text is read.
    for (const char* name : {"trace.txt", "trace", "trace.csv"}) {
        const std::string path = dir.filePath(QLatin1String(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        CScopelixQ5Data fromFile;
        cut = true;
        EXPECT_EQ(fromFile.uiRead(path, &cut), lines) << name;
        EXPECT_FALSE(cut);
        EXPECT_EQ(fromFile.strGetFileComment(), "big\n");
    }
}

namespace {

// Hands out a text in chunks of at most 1000 bytes and cannot seek, as a gzip stream.
class UnseekableBuffer : public std::streambuf
{
public:
    // mNext is the offset of the first byte not yet handed out; the base class seekoff answers -1,
    // so the stream cannot seek.
    explicit UnseekableBuffer(std::string text)
        : mText(std::move(text))
    {
    }

protected:
    // Each call exposes the next chunk of at most 1000 bytes of mText as the get area.
    int_type underflow() override
    {
        if (mNext >= mText.size())
            return traits_type::eof();
        const std::size_t chunk = std::min<std::size_t>(1000, mText.size() - mNext);
        char* begin = &mText[mNext];
        setg(begin, begin, begin + chunk);
        mNext += chunk;
        return traits_type::to_int_type(*begin);
    }

private:
    std::string mText;
    std::size_t mNext = 0;
};

} // namespace

TEST(TabText, StreamsOfUnknownAndKnownSize)
{
    // Five times the first 102400-byte buffer of a stream of unknown size.
    std::string text = "#big\nt\tA\n";
    unsigned lines = 0;
    while (text.size() < 5 * 102400) {
        text += std::to_string(lines) + "\t" + std::to_string(lines * 0.25) + "\n";
        ++lines;
    }
    UnseekableBuffer unseekable(text);
    std::istream stream(&unseekable);
    // pubseekoff fails, so the reader cannot learn the size of the stream up front.
    ASSERT_EQ(
        stream.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in), std::streampos(-1));
    CScopelixQ5Data trace;
    bool cut = false;
    EXPECT_EQ(trace.uiReadAscii(&stream, &cut, true), lines);
    EXPECT_EQ(values(trace, "A").back(), (lines - 1) * 0.25);
    EXPECT_EQ(trace.poGetIoTime()->oGetValues().back(), lines - 1.0);
    EXPECT_EQ(trace.strGetFileComment(), "big\n");

    // A seekable stream is read from where it stands to its end.
    const std::string head = "#skipped\nx\ty\n1\t2\n";
    std::istringstream rest(head + text);
    // The reader starts at the current position, so '#skipped' and the first header never reach
    // the trace.
    rest.seekg(static_cast<std::streamoff>(head.size()));
    CScopelixQ5Data fromRest;
    EXPECT_EQ(fromRest.uiReadAscii(&rest, &cut, true), lines);
    EXPECT_EQ(fromRest.strGetFileComment(), "big\n");
    EXPECT_EQ(values(fromRest, "A").back(), (lines - 1) * 0.25);

    // Nothing left is an empty text.
    CScopelixQ5Data fromEnd;
    // rest now stands at its end, so nothing is left and the read fails as an empty text.
    try {
        fromEnd.uiReadAscii(&rest, &cut, true);
        ADD_FAILURE() << "an empty text";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Error: The file is empty.");
    }
}

TEST(TabText, TextTraceWrittenAsNativeFile)
{
    // The fixed machine makes the file information record in the written file predictable; the
    // provider is reset at the end.
    SetMachineInfoProvider(std::make_shared<FixedMachine>());
    CScopelixQ5Data trace;
    readText(&trace, "#note\ntime\tSpeed\tPressure\n0\t1\t2\n0.25\t3\t4\n0.5\t5\t6\n");
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("text.dat")).toStdString();
    // uiWrite returns the number of samples written.
    EXPECT_EQ(trace.uiWrite(path), 3u);

    CScopelixQ5Data back;
    bool cut = false;
    EXPECT_EQ(back.uiRead(path, &cut), 3u);
    EXPECT_EQ(back.strGetFileComment(), "note\n");
    EXPECT_EQ(ioNames(back), (std::vector<std::string>{"Speed", "Pressure"}));
    EXPECT_EQ(back.poGetIoTime()->oGetValues(), (Values{0, 0.25, 0.5}));
    EXPECT_EQ(back.poGetIoTime()->strGetName(), "") << "the time IO has no header in the file";
    EXPECT_EQ(values(back, "Pressure"), (Values{2, 4, 6}));
    SetMachineInfoProvider(nullptr);
}

// Run in a process of its own with a comma locale: the C runtime's decimal point is ",", and
// the reader must read "3,5" and "3.5" alike all the same.
TEST(TabTextCommaLocale, DecimalPointDoesNotDependOnTheCLocale)
{
    // This test fails outright where the locale is not installed, and it sets LC_NUMERIC back to C
    // at the end.
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    CScopelixQ5Data trace;
    EXPECT_EQ(readText(&trace, "t\tA\tB\n0,5\t3,5\t3.5\n1.25\t-1e2\t7\n"), 2u);
    EXPECT_EQ(trace.poGetIoTime()->oGetValues(), (Values{0.5, 1.25}));
    EXPECT_EQ(values(trace, "A"), (Values{3.5, -100.0}));
    EXPECT_EQ(values(trace, "B"), (Values{3.5, 7.0}));
    setlocale(LC_NUMERIC, "C");
}
