// The delimited text source: columns to IOs, the time IO, conversion failures, bad rows, names,
// the clipboard, the view rule, aborting a load and files that others wrote.

#include "DataCsv.h"
#include "FailingBuffer.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

namespace {

QStringList names(DataSource& source)
{
    QStringList result;
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString()))
        result << io->getName();
    return result;
}

class DataCsvFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::getInstance()->setViewType(ViewType::Auto);
    }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A new source over the file with content, opened as the controller opens it.
    DataCsv& load(const QByteArray& content, const QString& name = QStringLiteral("data.csv"))
    {
        const QString path = write(name, content);
        source = std::make_unique<DataCsv>();
        partial.clear();
        try {
            source->init(path);
        } catch (const PartialRead& error) {
            // As the controller does: the source opens with what was read.
            partial = QString::fromLocal8Bit(error.what());
        }
        source->open(path);
        return *source;
    }

    QTemporaryDir dir;
    std::unique_ptr<DataCsv> source;
    // The text of init's PartialRead, empty when it read the text whole.
    QString partial;
};

// Opens source over stream as the controller does: init, then open with what was read. Returns
// the text of init's PartialRead, empty when it read the text whole.
QString openStream(DataCsv& source, std::istream& stream)
{
    QString partial;
    try {
        source.init(&stream);
    } catch (const PartialRead& error) {
        partial = QString::fromLocal8Bit(error.what());
    }
    source.open(QStringLiteral("stream"));
    return partial;
}

// The ids of this process's threads, from the kernel's list.
QSet<QString> threadIds()
{
    const QStringList ids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.cbegin(), ids.cend());
}

// The threads started since before that are still listed. A thread that was joined can be listed
// a moment longer, while the kernel tears it down: its leaving is waited for, within a bound that
// a thread still at work (one its reader did not join) does not pass.
QSet<QString> threadsLeftSince(const QSet<QString>& before)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QSet<QString> left = threadIds() - before;
        if (left.isEmpty() || timer.elapsed() > 10000)
            return left;
        QThread::msleep(5);
    }
}

// Stops its own load when the first chunk has been parsed, and counts the chunks it saw.
class AbortingCsv : public DataCsv
{
public:
    std::atomic<std::size_t> seen { 0 };
    std::atomic<bool> armed { true };

protected:
    void chunkParsed(std::size_t chunks) override
    {
        seen = chunks;
        if (chunks == 1 && armed.exchange(false))
            cancelLoad();
    }
};

} // namespace

TEST_F(DataCsvFile, SemicolonFileWithDecimalCommas)
{
    MessageLog log;
    DataCsv& csv = load("t;x\n0;1,5\n0,5;2,25\n");
    EXPECT_EQ(describeIOs(csv),
        (QStringList { QStringLiteral("t=0,0.5"), QStringLiteral("x=1.5,2.25") }));
    EXPECT_EQ(csv.getName(), QStringLiteral("data.csv"));
    EXPECT_EQ(csv.getFileName(), dir.filePath(QStringLiteral("data.csv")));
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^delimiter ;$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^load \\d+\\.\\d{3}$")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
    ASSERT_TRUE(csv.getT());
    EXPECT_EQ(csv.getT()->getName(), QStringLiteral("t"));
    EXPECT_EQ(csv.getIOs(QString()).back()->getTypename(), QStringLiteral("Double"));
}

TEST_F(DataCsvFile, TimeColumnOwnOrCopied)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QStringList ios;
    };
    const std::vector<Case> cases {
        { "own t", "t,x\n0,1\n1,2\n", { QStringLiteral("t=0,1"), QStringLiteral("x=1,2") } },
        { "T is no time", "T,x\n5,1\n6,2\n",
            { QStringLiteral("T=5,6"), QStringLiteral("x=1,2"), QStringLiteral("t=5,6") } },
        { "no t", "a,b\n3,1\n4,2\n",
            { QStringLiteral("a=3,4"), QStringLiteral("b=1,2"), QStringLiteral("t=3,4") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCsv& csv = load(c.text);
        EXPECT_EQ(describeIOs(csv), c.ios);
        ASSERT_TRUE(csv.getT());
        EXPECT_EQ(csv.getT()->getName(), QStringLiteral("t"));
        EXPECT_EQ(csv.getT(), csv.getIO(QStringLiteral("t")));
    }
    DataCsv& copied = load("a,b\n3,1\n");
    EXPECT_EQ(copied.getT()->getUnit(), QStringLiteral("s"));
    EXPECT_EQ(copied.getT()->getOriginalName(), QStringLiteral("t"));
}

TEST_F(DataCsvFile, FieldsThatAreNoNumberBecomeZeroAndAreCounted)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QString x;
        int failed;
    };
    const std::vector<Case> cases {
        { "empty field", "t,x\n0,1\n1,\n2,3\n", QStringLiteral("x=1,0,3"), 1 },
        { "point and comma", "t;x\n0;1.234,5\n1;2\n", QStringLiteral("x=0,2"), 1 },
        { "text and hexadecimal", "t,x\n0,0x00\n1,abc\n2,1e5\n", QStringLiteral("x=0,0,100000"),
            2 },
        { "all numbers", "t,x\n0,inf\n1,-2.5\n", QStringLiteral("x=inf,-2.5"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        DataCsv& csv = load(c.text);
        EXPECT_EQ(describeIOs(csv).at(1), c.x);
        const QString warning = QStringLiteral("^Failed to convert %1 values$").arg(c.failed);
        EXPECT_EQ(log.count(QtWarningMsg, warning), c.failed > 0 ? 1 : 0);
        EXPECT_EQ(log.count(QtWarningMsg, QString()), c.failed > 0 ? 1 : 0);
    }
}

TEST_F(DataCsvFile, HeaderOnlyAndByteOrderMark)
{
    EXPECT_EQ(describeIOs(load("t,x,y\n")),
        (QStringList { QStringLiteral("t="), QStringLiteral("x="), QStringLiteral("y=") }));
    EXPECT_EQ(describeIOs(load("a;b\r\n")),
        (QStringList { QStringLiteral("a="), QStringLiteral("b="), QStringLiteral("t=") }));
    DataCsv& bom = load("\xEF\xBB\xBFtime,x\n0,1\n");
    EXPECT_EQ(bom.getIOs(QString()).front()->getOriginalName(), QStringLiteral("time"));
}

TEST_F(DataCsvFile, RepeatedNamesStayApart)
{
    DataCsv& csv = load("t,x,x,x_2,x,x y,x_y\n0,1,2,3,4,5,6\n");
    EXPECT_EQ(describeIOs(csv),
        (QStringList { QStringLiteral("t=0"), QStringLiteral("x=1"), QStringLiteral("x_3=2"),
            QStringLiteral("x_2=3"), QStringLiteral("x_4=4"), QStringLiteral("x_y=5"),
            QStringLiteral("x_y_2=6") }));
    EXPECT_EQ(csv.getIOs(QString()).at(2)->getOriginalName(), QStringLiteral("x_3"));
    EXPECT_EQ(csv.getIOs(QString()).at(5)->getOriginalName(), QStringLiteral("x y"));
}

TEST_F(DataCsvFile, BadRowKeepsTheRowsBeforeIt)
{
    struct Case
    {
        const char* name;
        char delim;
        const char* value;
        // The file's name, and how the log writes it.
        QString file;
        QString logged;
    };
    const QString plain = QStringLiteral("data.csv");
    const QString tab = QStringLiteral("da\tta.csv");
    for (const Case& c : { Case { "comma", ',', "2.5", plain, QStringLiteral("data\\.csv") },
             Case { "semicolon", ';', "2,5", plain, QStringLiteral("data\\.csv") },
             Case { "a tab in the name", ',', "2.5", tab, QStringLiteral("da\\\\x09ta\\.csv") } }) {
        SCOPED_TRACE(c.name);
        QByteArray text = QByteArray("t") + c.delim + "x" + c.delim + "y\n";
        for (int line = 2; line <= 30; ++line) {
            text += QByteArray::number(line) + c.delim + c.value;
            if (line != 20)
                text += QByteArray(1, c.delim) + "1";
            text += '\n';
        }
        MessageLog log;
        DataCsv& csv = load(text, c.file);
        ASSERT_EQ(names(csv),
            (QStringList { QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("y") }));
        EXPECT_EQ(csv.getT()->size(), 18);
        EXPECT_EQ(csv.getT()->at(17), 19.0);
        EXPECT_EQ(csv.getIOs(QString()).at(1)->at(0), 2.5);
        EXPECT_EQ(log.count(QtWarningMsg,
                      QStringLiteral("^Bad row in .*/") + c.logged + QStringLiteral(": Line 20:")),
            1)
            << log.texts(QtWarningMsg).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(partial,
            QStringLiteral("Line 20: the row has 2 fields, the header 3; the first 18 rows were "
                           "read"));
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to convert")), 0);
        EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);
    }
}

// A bad row after the head of the text, within the file's first stream buffer and beyond it.
TEST_F(DataCsvFile, BadRowAfterHundredsOfKilobytes)
{
    for (const int size : { 300000, 600000, 900000, 1000000, 2 << 20 }) {
        SCOPED_TRACE(size);
        QByteArray text = "t,a,b\n";
        int line = 2;
        for (; text.size() < size; ++line)
            text += QByteArray::number(line) + ",0.125," + QByteArray::number(line * 3) + '\n';
        const int bad = line;
        text += "1,2\n";
        for (int more = 0; more < 1000; ++more)
            text += "1,2,3\n";
        MessageLog log;
        DataCsv& csv = load(text);
        ASSERT_EQ(csv.getIOCount(), 3);
        EXPECT_EQ(csv.getT()->size(), bad - 2);
        EXPECT_EQ(csv.getT()->at(unsigned(bad - 3)), double(bad - 1));
        EXPECT_EQ(csv.getIOs(QString()).at(2)->at(unsigned(bad - 3)), double((bad - 1) * 3));
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Line %1:").arg(bad)), 1);
        EXPECT_EQ(partial,
            QStringLiteral(
                "Line %1: the row has 2 fields, the header 3; the first %2 rows were read")
                .arg(bad)
                .arg(bad - 2));
    }
}

// The comma wins the guess and meets a bad row; the reading without the comma replaces it only
// where it reads every row and makes no more values 0, else the first reading stands with its
// report. Read from a file and from a stream alike.
TEST_F(DataCsvFile, ASecondDelimiterReplacesABadRowReadOnlyWhereItReadsBetter)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QStringList names;
        // Rows read, and a row's values by column.
        int rows;
        int row;
        std::vector<double> values;
        // The start of the report, empty for a text read whole.
        QString partial;
    };
    // Without the comma every row is one field "i,2i,\"p" and another "q\"", all no number;
    // line 22 becomes a row of one field, line 2 the header.
    QByteArray zeros = "t,a,note\n";
    for (int i = 0; i < 30; ++i)
        zeros += i == 20 ? QByteArray("20,40\n")
                         : QByteArray::number(i) + ',' + QByteArray::number(2 * i) + ",\"p;q\"\n";
    // Without the comma: the header, three rows, six rows of one field skipped.
    const QByteArray skipped = "h1;h2\n1;2\n3;4\n5;6\nx,y\n5,6\n7,8\n9,10\n11,12\n1,2,3\n";
    // With the comma three columns, the middle one no number, up to a row of two fields beyond
    // the head of the guess and the reader's first chunk; with the semicolon two of decimal
    // commas, every row read.
    QByteArray better = "a,b;c,d\n";
    const int betterRows = 120000;
    const int two = 100000;
    for (int i = 0; i < betterRows; ++i)
        better +=
            QByteArray::number(i) + ",5;" + QByteArray::number(i) + (i == two ? "\n" : ",25\n");
    ASSERT_GT(better.indexOf(QByteArray::number(two) + ",5;"), 1 << 20);
    // Without the comma every row is read, to the end, two columns under the same header line,
    // more rows than the comma kept: only that every value of both columns is no number, where the
    // comma made only the note's 0, keeps the first reading. The bad row lies past the head of the
    // guess.
    QByteArray noted = "t,a,no|te\n";
    int notedRows = 0;
    const auto notedRow = [](int i, const char* end) {
        return QByteArray::number(i) + ',' + QByteArray::number(2 * i) + ",\"p|q\"" + end + '\n';
    };
    for (; noted.size() <= 500000; ++notedRows)
        noted += notedRow(notedRows, "");
    noted += notedRow(notedRows, ",1");
    for (int i = 1; i <= 5; ++i)
        noted += notedRow(notedRows + i, "");
    const std::vector<Case> cases {
        { "more values read as 0", zeros,
            { QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("note") }, 20, 19,
            { 19, 38, 0 },
            QStringLiteral("Line 22: the row has 2 fields, the header 3; the first 20 rows were "
                           "read; 20 values are no number") },
        { "rows skipped", skipped,
            { QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("t") }, 4, 3, { 11, 12, 11 },
            QStringLiteral("Line 10: the row has 3 fields, the header 2; the first 4 rows were "
                           "read") },
        { "every row read, more values read as 0", noted,
            { QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("no_te") }, notedRows,
            notedRows - 1, { notedRows - 1.0, 2.0 * (notedRows - 1), 0 },
            QStringLiteral("Line %1: the row has 4 fields, the header 3; the first %2 rows were "
                           "read; %2 values are no number")
                .arg(notedRows + 2)
                .arg(notedRows) },
        { "every row read, no value 0", better,
            { QStringLiteral("a_b"), QStringLiteral("c_d"), QStringLiteral("t") }, betterRows, two,
            { two + 0.5, two, two + 0.5 }, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        DataCsv& csv = load(c.text);
        EXPECT_EQ(names(csv), c.names);
        ASSERT_EQ(csv.getT()->size(), c.rows);
        const auto ios = csv.getIOs(QString());
        for (std::size_t j = 0; j < c.values.size() && j < std::size_t(ios.size()); ++j)
            EXPECT_EQ(ios.at(int(j))->at(unsigned(c.row)), c.values[j]) << j;
        if (c.partial.isEmpty())
            EXPECT_TRUE(partial.isEmpty()) << partial.toStdString();
        else
            EXPECT_TRUE(partial.startsWith(c.partial)) << partial.toStdString();
        EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);

        DataCsv stream;
        std::istringstream in(c.text.toStdString());
        EXPECT_EQ(openStream(stream, in), partial);
        EXPECT_EQ(describeIOs(stream), describeIOs(csv));
    }
}

// A refusal of the first reading, or the rows it kept before a bad row, stand unless the reading
// without the comma reads every row (ASecondDelimiterReplacesABadRowReadOnlyWhereItReadsBetter):
// a reading that splits the text into one column of zeros, skips every row, or keeps fewer rows
// replaces nothing. A quote that the header does not close ends the reading at line 1, whatever
// it swallowed. From a file and from a stream alike.
TEST_F(DataCsvFile, ASecondReadingReplacesNoRefusalAndNoMoreRows)
{
    // n rows "i,i,2i", or "i,i/2,2i" with half.
    const auto rows = [](int n, bool half = false) {
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text += QByteArray::number(i) + ',' + QByteArray::number(half ? i * 0.5 : i) + ','
                + QByteArray::number(2 * i) + '\n';
        return text;
    };
    QByteArray wide = "c0";
    QByteArray wideRow = "0";
    for (int k = 1; k < 70000; ++k) {
        wide += ",c" + QByteArray::number(k);
        wideRow += ",1";
    }
    QByteArray commas = "t,a;note\n0,0;\"x\n";
    for (int i = 1; i <= 19; ++i)
        commas += QByteArray::number(i) + ',' + QByteArray::number(i) + ";y\n";
    commas += "20,20;w\"\n9,9,9;1\n";
    for (int i = 30; i <= 34; ++i)
        commas += QByteArray::number(i) + ',' + QByteArray::number(i) + ";z\n";
    struct Case
    {
        const char* name;
        QByteArray text;
        // What init says, "<file>" for the file: a refusal, or the start of a read in part.
        bool refused;
        QString words;
        // For a read in part: the time IO's samples.
        std::vector<double> t;
    };
    std::vector<double> upTo20;
    for (int i = 0; i <= 20; ++i)
        upTo20.push_back(i);
    const std::vector<Case> cases {
        { "a quote the header does not close", "t,a,\"b\n" + rows(400), false,
            QStringLiteral("Line 1: a quote is not closed; no row was read"), {} },
        { "the same in a name of 9 KB", "\"time,volt,amp\n" + rows(700, true), false,
            QStringLiteral("Line 1: a quote is not closed; no row was read"), {} },
        { "a name too long, without the comma rows of one field",
            "t,a," + QByteArray("n;").repeated(2500) + '\n' + rows(100),
            true,
            QStringLiteral("Read error: <file>: the name of column 3 has 5000 bytes, more than "
                           "the 4094 a column name may have"),
            {} },
        { "70,000 columns", wide + '\n' + wideRow + '\n', true,
            QStringLiteral("Read error: <file>: the header has 70000 columns, more than the 65535 "
                           "a text may have"),
            {} },
        { "without the comma fewer rows", commas, false,
            QStringLiteral("Line 23: the row has 3 fields, the header 2; the first 21 rows were "
                           "read; "),
            upTo20 },
    };
    ASSERT_EQ(cases[2].text.indexOf('\n'), 4 + 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("second.csv"), c.text);
        std::istringstream in(c.text.toStdString());
        for (const bool fromFile : { true, false }) {
            SCOPED_TRACE(fromFile ? "file" : "stream");
            MessageLog log;
            DataCsv csv;
            QString words;
            bool opens = true;
            try {
                if (fromFile)
                    csv.init(path);
                else
                    csv.init(&in);
            } catch (const PartialRead& error) {
                words = QString::fromLocal8Bit(error.what());
            } catch (const std::runtime_error& error) {
                words = QString::fromLocal8Bit(error.what());
                opens = false;
            }
            const QString expected = QString(c.words).replace(
                QLatin1String("<file>"), fromFile ? path : QStringLiteral("stream"));
            EXPECT_EQ(opens, !c.refused);
            if (c.refused) {
                EXPECT_EQ(words, expected);
            } else {
                EXPECT_TRUE(words.startsWith(expected)) << words.toStdString();
                csv.open(fromFile ? path : QStringLiteral("stream"));
                EXPECT_EQ(csv.getT()->getArray(), c.t);
            }
            EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty())
                << log.texts(QtCriticalMsg).join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(DataCsvFile, MissingFileAndPathsWithUmlauts)
{
    MessageLog log;
    DataCsv missing;
    const QString path = dir.filePath(QStringLiteral("missing.csv"));
    missing.init(path);
    missing.open(path);
    EXPECT_EQ(describeIOs(missing), QStringList { QStringLiteral("t=") });
    // Both formats fail the same way: said once.
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Error reading .*missing\\.csv\n[^\n]+$")),
        1);

    DataCsv& umlaut = load("a,b\n1,2\n", QStringLiteral("m\u00e4\u00df.csv"));
    EXPECT_EQ(umlaut.getName(), QStringLiteral("m\u00e4\u00df.csv"));
    EXPECT_EQ(names(umlaut).size(), 3);
}

TEST_F(DataCsvFile, ColumnNamesOf4095BytesOrMoreRefuseTheFile)
{
    // A name of 4,094 bytes is read; one byte more, in the second column, and the file is
    // refused with an error that names it, the column and the limit, under either delimiter
    // guess, and nothing opens.
    const QByteArray longest(4094, 'n');
    DataCsv& read = load("a," + longest + "\n1,2\n");
    ASSERT_EQ(read.getIOs(QString()).size(), 3u);
    EXPECT_EQ(read.getIOs(QString())[1]->getOriginalName().toUtf8(), longest);

    const struct
    {
        const char* name;
        QByteArray header;
        const char* error;
    } rows[] = {
        { "comma, second column", "a," + longest + "x,c\n1,2,3\n",
            ": the name of column 2 has 4095 bytes, more than the 4094 a column name may have$" },
        { "one column of 5,000 bytes", QByteArray(5000, 'n') + "\n1\n2\n",
            ": the name of column 1 has 5000 bytes, more than the 4094 a column name may have$" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = write(QStringLiteral("long.csv"), row.header);
        DataCsv refused;
        MessageLog log;
        try {
            refused.init(path);
            ADD_FAILURE() << "init did not refuse the file";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(QString::fromLocal8Bit(error.what())
                            .contains(QRegularExpression(QStringLiteral("^Read error: ")
                                + QRegularExpression::escape(path) + QLatin1String(row.error))))
                << error.what();
        }
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty())
            << log.texts(QtCriticalMsg).join(QLatin1Char(' ')).toStdString();
    }

    // Pasted, the same text is said at critical level and gives an empty "t".
    MessageLog log;
    DataCsv pasted;
    pasted.fromClipboard(QString::fromLatin1("a," + longest + "x\n1,2\n"));
    EXPECT_EQ(describeIOs(pasted), QStringList { QStringLiteral("t=") });
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Read error: stream: the name of column 2")), 1);
}

TEST(DataCsvClipboard, PastedTextIsTheSourceClipboard)
{
    MessageLog log;
    DataCsv csv;
    csv.fromClipboard(QStringLiteral("speed\tgr\u00f6\u00dfe\n1\t2,5\n2\t3,5\n"));
    EXPECT_EQ(csv.getName(), QStringLiteral("Clipboard"));
    EXPECT_EQ(csv.getFileName(), QStringLiteral("Clipboard"));
    EXPECT_EQ(describeIOs(csv),
        (QStringList { QStringLiteral("speed=1,2"), QStringLiteral("groe_e=2.5,3.5"),
            QStringLiteral("t=1,2") }));
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^init\\(std::istream \\*stream\\)$")), 1);
    // The delimiter settled, a tab, escaped as every log line escapes it.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^delimiter \\\\x09$")), 1);

    DataCsv empty;
    empty.fromClipboard(QString());
    EXPECT_EQ(describeIOs(empty), QStringList { QStringLiteral("t=") });
    // Neither format finds a header: said once.
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^No CSV Header$")), 1);
}

TEST_F(DataCsvFile, ViewTypeFollowsTheIOCount)
{
    auto header = [](int columns, bool withTime) {
        QByteArray text = withTime ? "t" : "c0";
        for (int i = 1; i < columns; ++i)
            text += ",c" + QByteArray::number(i);
        return text + '\n';
    };
    struct Case
    {
        int columns;
        bool withTime;
        ViewType view;
    };
    // 39 and 40 IOs, "t" counted, whether the file has its own "t" or gets a copy.
    for (const Case& c :
        { Case { 39, true, ViewType::FlatNoRaw }, Case { 40, true, ViewType::Tree },
            Case { 38, false, ViewType::FlatNoRaw }, Case { 39, false, ViewType::Tree } }) {
        SCOPED_TRACE(c.columns);
        DataCsv& csv = load(header(c.columns, c.withTime));
        EXPECT_EQ(csv.getIOCount(), c.withTime ? c.columns : c.columns + 1);
        EXPECT_EQ(csv.getView(), c.view);
    }
    Settings::getInstance()->setViewType(ViewType::Flat);
    EXPECT_EQ(load(header(40, true)).getView(), ViewType::Flat);
    Settings::getInstance()->setViewType(ViewType::Auto);
}

TEST_F(DataCsvFile, AbortStopsAfterTheChunkUnderWay)
{
    QByteArray text = "t,a,b,c\n";
    for (int i = 0; text.size() < (24 << 20); ++i)
        text += QByteArray::number(i) + ",1.5,2.5,3.5\n";
    const QString path = write(QStringLiteral("large.csv"), text);
    for (const unsigned threads : { 0u, 1u, 3u }) {
        SCOPED_TRACE(threads);
        const QSet<QString> before = threadIds();
        MessageLog log;
        AbortingCsv csv;
        csv.setParseThreads(threads);
        csv.init(path);
        EXPECT_GE(csv.seen.load(), 1u);
        EXPECT_LE(csv.seen.load(), 2u);
        // The reader's helpers are joined before init returns.
        EXPECT_TRUE(threadsLeftSince(before).isEmpty());
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Loading aborted: .*large\\.csv$")), 1);
        csv.open(path);
        EXPECT_EQ(describeIOs(csv), QStringList { QStringLiteral("t=") });
        // The request ends with the load: the next one reads everything.
        csv.init(path);
        csv.open(path);
        EXPECT_EQ(csv.getIOCount(), 4);
        EXPECT_GT(csv.getT()->size(), 1000000);
    }
}

TEST(DataCsvFixtures, FilesOthersWrote)
{
    const QDir folder(QStringLiteral(SCOPELIX_SHARED_FIXTURES "/csv"));
    if (!folder.exists())
        GTEST_SKIP() << "CSV fixtures not found in " << folder.path().toStdString();
    const QStringList files =
        folder.entryList({ QStringLiteral("*.csv"), QStringLiteral("*.txt") }, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(folder.filePath(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // The header as its first line says, split at the candidate it holds most often.
        const QString first = QString::fromUtf8(in.readLine()).trimmed();
        QChar delim = QLatin1Char(',');
        for (const char c : { '|', '\t', ';', '^' }) {
            if (first.count(QLatin1Char(c)) > first.count(delim))
                delim = QLatin1Char(c);
        }
        QStringList expected;
        for (const QString& name : first.split(delim))
            expected << name.trimmed();
        if (!expected.contains(QStringLiteral("t")))
            expected << QStringLiteral("t");

        DataCsv csv;
        csv.init(folder.filePath(file));
        csv.open(folder.filePath(file));
        QStringList original;
        for (const QSharedPointer<MyIO>& io : csv.getIOs(QString()))
            original << io->getOriginalName();
        EXPECT_EQ(original, expected);
        EXPECT_GT(csv.getT()->size(), 0);
    }
}

namespace {

// t, a = 2t and b = 3t for t = 0..9 under the header "t,a,b", with one line replaced (line 2 is
// t = 0), or with one added at the end.
QByteArray tripleRows(int replacedLine, const QByteArray& replacement, const QByteArray& end = {})
{
    QByteArray text = "t,a,b\n";
    for (int i = 0; i <= 9; ++i) {
        if (i + 2 == replacedLine)
            text += replacement + '\n';
        else
            text += QByteArray::number(i) + ',' + QByteArray::number(2 * i) + ','
                + QByteArray::number(3 * i) + '\n';
    }
    return text + end;
}

using scopelix_test::FailingBuffer;

} // namespace

// A text that ends its reading early opens with the rows before that point, and init says so
// with PartialRead: where it stopped, how many rows were read, and what the rows read changed.
TEST_F(DataCsvFile, ATextReadInPartSaysWhatItRead)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        std::vector<double> t;
        QString partial;
    };
    const std::vector<Case> cases {
        { "a field too few", tripleRows(5, "3,6"), { 0, 1, 2 },
            QStringLiteral("Line 5: the row has 2 fields, the header 3; the first 3 rows were "
                           "read") },
        { "a field too many", tripleRows(5, "3,6,9,12"), { 0, 1, 2 },
            QStringLiteral("Line 5: the row has 4 fields, the header 3; the first 3 rows were "
                           "read") },
        { "last line cut short", tripleRows(11, "9,18"), { 0, 1, 2, 3, 4, 5, 6, 7, 8 },
            QStringLiteral("Line 11: the row has 2 fields, the header 3; the first 9 rows were "
                           "read") },
        { "unclosed quote", tripleRows(5, "3,\"6,9"), { 0, 1, 2 },
            QStringLiteral("Line 5: a quote is not closed; the first 3 rows were read") },
        { "unclosed quote at a row's start", tripleRows(5, "\"3,6,9"), { 0, 1, 2 },
            QStringLiteral("Line 5: a quote is not closed; the first 3 rows were read") },
        { "unclosed quote of one field", tripleRows(5, "\"3"), { 0, 1, 2 },
            QStringLiteral("Line 5: a quote is not closed; the first 3 rows were read") },
        { "first row", "t,a,b\n0,1\n1,2,3\n", {},
            QStringLiteral("Line 2: the row has 2 fields, the header 3; no row was read") },
        { "one row, values and a skipped row before", "t,a,b\ns,V,A\nnote\n1,2\n", { 0 },
            QStringLiteral("Line 4: the row has 2 fields, the header 3; the first row was read; "
                           "3 values are no number and were read as 0, the first at line 2, "
                           "column \"t\"; 1 row of one field was skipped, the first at line 3") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCsv& csv = load(c.text);
        EXPECT_EQ(partial, c.partial);
        EXPECT_EQ(csv.getT()->getArray(), c.t);
        EXPECT_TRUE(csv.readNote().isEmpty());
    }
    // Read whole: no PartialRead.
    load(tripleRows(0, QByteArray()));
    EXPECT_TRUE(partial.isEmpty());
}

// What the reading changed of a text it read whole: values that are no number (read as 0, the
// row count kept) and rows of one field (skipped) are told with the place of the first.
TEST_F(DataCsvFile, WhatTheReadingChangedIsTold)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QStringList ios;
        QString note;
    };
    const std::vector<Case> cases {
        { "a units row", "t,a,b\ns,V,A\n0,1,2\n1,2,3\n",
            { QStringLiteral("t=0,0,1"), QStringLiteral("a=0,1,2"), QStringLiteral("b=0,2,3") },
            QStringLiteral("3 values are no number and were read as 0, the first at line 2, "
                           "column \"t\"") },
        { "time stamps", "t,a\n2026-12-17 10:00:00.000,1\n2026-12-17 10:00:00.100,2\n",
            { QStringLiteral("t=0,0"), QStringLiteral("a=1,2") },
            QStringLiteral("2 values are no number and were read as 0, the first at line 2, "
                           "column \"t\"") },
        { "empty, words, units, hexadecimal", "t,a\n0,1\n1,\n2,x\n3,12.5 V\n4,true\n5,0x1F\n",
            { QStringLiteral("t=0,1,2,3,4,5"), QStringLiteral("a=1,0,0,0,0,0") },
            QStringLiteral("5 values are no number and were read as 0, the first at line 3, "
                           "column \"a\"") },
        { "one value", "t,a\n0,\n1,2\n", { QStringLiteral("t=0,1"), QStringLiteral("a=0,2") },
            QStringLiteral("1 value is no number and was read as 0, the first at line 2, column "
                           "\"a\"") },
        { "a row of one field", "t,a,b\n0,1,2\n5\n2,3,4\n",
            { QStringLiteral("t=0,2"), QStringLiteral("a=1,3"), QStringLiteral("b=2,4") },
            QStringLiteral("1 row of one field was skipped, the first at line 3") },
        { "both", "t,a\nnote\n0,x\nend\n", { QStringLiteral("t=0"), QStringLiteral("a=0") },
            QStringLiteral("1 value is no number and was read as 0, the first at line 3, column "
                           "\"a\"; 2 rows of one field were skipped, the first at line 2") },
        { "all numbers", "t,a\n0,1\n", { QStringLiteral("t=0"), QStringLiteral("a=1") },
            QString() },
        { "a quoted field over line ends", tripleRows(4, "2,4,\"6", "\"\n"),
            { QStringLiteral("t=0,1,2"), QStringLiteral("a=0,2,4"), QStringLiteral("b=0,3,0") },
            QStringLiteral("1 value is no number and was read as 0, the first at line 4, column "
                           "\"b\"; the quoted field at line 4, column \"b\", runs over 8 line ends "
                           "to line 12") },
        { "a name over line ends", "t,\"a\nb\"\n0,1\n",
            { QStringLiteral("t=0"), QStringLiteral("a_b=1") },
            QStringLiteral("the quoted field at line 1, column \"a\\x0ab\", runs over 1 line end to "
                           "line 2") },
        { "two", "t,a\n0,\"1\n\"\n1,\"2\n\n3\"\n",
            { QStringLiteral("t=0,1"), QStringLiteral("a=1,0") },
            QStringLiteral("1 value is no number and was read as 0, the first at line 4, column "
                           "\"a\"; 2 quoted fields run over line ends, the first at line 2, column "
                           "\"a\", over 1 line end to line 3") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCsv& csv = load(c.text);
        EXPECT_TRUE(partial.isEmpty()) << partial.toStdString();
        EXPECT_EQ(describeIOs(csv), c.ios);
        EXPECT_EQ(csv.readNote(), c.note);
    }

    // Pasted text reads the same way; pasted text read in part keeps its rows and says why.
    DataCsv pasted;
    pasted.fromClipboard(QStringLiteral("t\ta\n0\tx\n1\t2\n2\n"));
    EXPECT_EQ(
        describeIOs(pasted), (QStringList { QStringLiteral("t=0,1"), QStringLiteral("a=0,2") }));
    EXPECT_TRUE(pasted.partialRead().isEmpty());
    EXPECT_EQ(pasted.readNote(),
        QStringLiteral("1 value is no number and was read as 0, the first at line 2, column "
                       "\"a\"; 1 row of one field was skipped, the first at line 4"));
    DataCsv cut;
    cut.fromClipboard(QStringLiteral("t\ta\tb\n0\t1\t2\n1\t2\n"));
    EXPECT_TRUE(cut.textRead());
    EXPECT_EQ(cut.getT()->getArray(), std::vector<double> { 0 });
    EXPECT_EQ(cut.partialRead(),
        QStringLiteral("Line 3: the row has 2 fields, the header 3; the first row was read"));
}

// Rows that end with a delimiter, as some loggers write them, keep the header and every row;
// a header below line 1 is told with the lines before it, which were not read.
TEST_F(DataCsvFile, TrailingDelimiterAndPreamble)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QString note;
    };
    const QString none;
    const std::vector<Case> cases {
        { "every row", "t,a,b\n0,1,2,\n1,2,3,\n2,3,4,\n", none },
        { "a preamble line", "# logger 7\nt,a,b\n0,1,2,\n1,2,3,\n2,3,4,\n",
            QStringLiteral("line 2 is taken as the header; the 1 line before it was not read") },
        { "a preamble and a blank line", "# logger 7\n\nt,a,b\n0,1,2\n1,2,3\n2,3,4\n",
            QStringLiteral("line 3 is taken as the header; the 2 lines before it were not read") },
        { "blank lines alone before it", "\n\n\nt,a,b\n0,1,2\n1,2,3\n2,3,4\n", none },
        { "the header's own", "t,a,b,\n0,1,2\n1,2,3\n2,3,4\n", none },
        { "two at the ends of rows", "t,a,b\n0,1,2,,\n1,2,3,,\n2,3,4,,\n", none },
        { "every row but two", "t,a,b\n0,1,2,\n1,2,3\n2,3,4\n", none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCsv& csv = load(c.text);
        EXPECT_EQ(describeIOs(csv),
            (QStringList {
                QStringLiteral("t=0,1,2"), QStringLiteral("a=1,2,3"), QStringLiteral("b=2,3,4") }));
        EXPECT_TRUE(partial.isEmpty()) << partial.toStdString();
        EXPECT_EQ(csv.readNote(), c.note);
    }
}

// UTF-16 and UTF-32 text (as a spreadsheet's "Unicode Text" saves it) is refused with its
// reason: read as bytes every value would be 0. UTF-16 is known without its mark too, by the
// zeros of its first line.
TEST_F(DataCsvFile, Utf16AndUtf32TextAreRefused)
{
    const QString text = QStringLiteral("t\ta\n0\t1\n1\t2\n");
    struct Case
    {
        const char* name;
        int width;
        bool little;
        bool mark;
        // Blank lines before the text.
        QString blank;
    };
    const QString none;
    const QString lf = QStringLiteral("\n");
    const QString crlf = QStringLiteral("\r\n \r\n");
    for (const Case& c : { Case { "UTF-16LE", 2, true, true, none },
             Case { "UTF-16BE", 2, false, true, none },
             Case { "UTF-16LE without mark", 2, true, false, none },
             Case { "UTF-16BE without mark", 2, false, false, none },
             Case { "UTF-16LE without mark, a blank first line", 2, true, false, lf },
             Case { "UTF-16BE without mark, a blank first line", 2, false, false, lf },
             Case { "UTF-16LE without mark, blank lines", 2, true, false, crlf },
             Case { "UTF-16BE without mark, blank lines", 2, false, false, crlf },
             Case { "UTF-32LE", 4, true, true, none }, Case { "UTF-32BE", 4, false, true, none } }) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        for (const QChar ch : (c.mark ? QString(QChar(0xFEFF)) : QString()) + c.blank + text) {
            for (int k = 0; k < c.width; ++k) {
                const int shift = 8 * (c.little ? k : c.width - 1 - k);
                bytes += char(shift < 16 ? (ch.unicode() >> shift) & 0xFF : 0);
            }
        }
        const QString path = write(QStringLiteral("unicode.txt"), bytes);
        DataCsv csv;
        try {
            csv.init(path);
            ADD_FAILURE() << "init read the text";
        } catch (const PartialRead&) {
            ADD_FAILURE() << "PartialRead";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(QString::fromLocal8Bit(error.what()),
                QStringLiteral("Read error: %1 is UTF-%2 text, which is not read")
                    .arg(path)
                    .arg(c.width * 8));
        }
    }
}

// A stream that fails in the middle (an input/output error) is no end of the text: before any
// row the text is refused with the cause, after rows it is read in part, naming the cause.
TEST(DataCsvStream, AStreamThatFailsSaysSo)
{
    std::string text = "t,a\n";
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + ',' + std::to_string(i * 3) + '\n';

    FailingBuffer early(text, 3);
    std::istream before(&early);
    DataCsv refused;
    try {
        refused.init(&before);
        ADD_FAILURE() << "init read a stream that failed before its header";
    } catch (const PartialRead&) {
        ADD_FAILURE() << "PartialRead";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromLocal8Bit(error.what()),
            QStringLiteral("Read error: stream: Input/output error"));
    }

    FailingBuffer late(text, 800000);
    std::istream after(&late);
    DataCsv csv;
    const QString partial = openStream(csv, after);
    const std::vector<double> t = csv.getT()->getArray();
    // Every line that ended before the failure, less the header.
    const auto lines = std::count(text.begin(), text.begin() + 800000, '\n');
    ASSERT_EQ(t.size(), std::size_t(lines - 1));
    EXPECT_EQ(partial,
        QStringLiteral("the text cannot be read to its end: Input/output error; the first %1 rows "
                       "were read")
            .arg(t.size()));
    for (std::size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(t[i], double(i));
}
