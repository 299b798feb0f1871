#include "DataCsv.h"

#include "ShownText.h"
#include "TextTable.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace {

TextAttempt readFile(
    const QString& path, const csv::CSVFormat& format, const TextReadControl& control)
{
    // The reader takes the text from the stream's buffer as it fills: a large buffer keeps the
    // reads from the file few.
    std::vector<char> buffer(std::size_t(1) << 20);
    std::ifstream file;
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
    file.open(QFile::encodeName(path).toStdString(), std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        TextAttempt attempt;
        attempt.status = TextReadStatus::RuntimeError;
        attempt.what = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                  : QStringLiteral("The file cannot be opened");
        return attempt;
    }
    return readTextTable(file, format, control);
}

// Whether the second format's table may replace what the first reading kept: only where it read
// every row (to the end of the text, none skipped, into two or more columns, its header no
// further down), kept no fewer rows than the first kept before its stop and made no more values
// 0. Otherwise the other delimiters have only split the text differently, as often into zeros as
// into numbers. A first reading that refused the text kept nothing and made no value 0, its
// header at the line it refused.
bool readsBetter(const TextTable& second, const TextAttempt& first)
{
    const TextTable* kept = first.table.get();
    const std::size_t headerLine = kept != nullptr ? kept->headerLine : first.headerLine;
    return second.names.size() >= 2 && partialReadText(second).isEmpty() && second.skippedRows == 0
        && second.headerLine <= headerLine && second.rows >= (kept != nullptr ? kept->rows : 0)
        && second.failed <= (kept != nullptr ? kept->failed : 0);
}

// The first format, and where it fails the second; a failure of both is logged as critical,
// or thrown when the first refused the text (refusesText). A table that the first format read
// only in part, and a refusal of the first, stand unless the second reads better (readsBetter).
std::unique_ptr<TextTable> readTwice(
    const std::function<TextAttempt(const csv::CSVFormat&)>& attempt, const QString& noHeader,
    const QString& reading, const QString& file)
{
    TextAttempt first = attempt(firstTextFormat());
    // Only a bad row may come of a wrong delimiter; any other stop the second format meets too.
    if (first.status == TextReadStatus::Ok && !first.table->end.badRow())
        return std::move(first.table);
    if (first.status == TextReadStatus::Cancelled)
        return nullptr;
    // A refusal of the text as such: the other delimiters read the same bytes.
    if (first.status == TextReadStatus::OutOfMemory || first.status == TextReadStatus::Utf16
        || first.status == TextReadStatus::Utf32 || first.status == TextReadStatus::ReadFailed)
        throwRefusal(first, file);
    TextAttempt second = attempt(secondTextFormat());
    if (first.status == TextReadStatus::Ok || refusesText(first)) {
        if (second.status == TextReadStatus::Ok && readsBetter(*second.table, first))
            return std::move(second.table);
        if (first.status == TextReadStatus::Ok)
            return std::move(first.table);
        if (second.status != TextReadStatus::Cancelled)
            throwRefusal(first, file);
        return nullptr;
    }
    if (second.status == TextReadStatus::Ok)
        return std::move(second.table);
    if (second.status != TextReadStatus::Cancelled) {
        // Both attempts' errors, the second only where it says something else (an empty file has
        // no header in either format).
        QString error = attemptError(first, noHeader, reading, file);
        const QString again = attemptError(second, noHeader, reading, file);
        if (again != error)
            error += QLatin1Char('\n') + again;
        qCritical().noquote() << error;
    }
    return nullptr;
}

} // namespace

DataCsv::DataCsv(QObject* parent)
    : TextSource(250, parent)
{
}

DataCsv::~DataCsv() = default;

void DataCsv::init(const QString& path)
{
    qDebug() << "init(const QString &filename)";
    beginInit();
    QElapsedTimer timer;
    timer.start();
    const TextReadControl control = readControl();
    mReader =
        readTwice([&](const csv::CSVFormat& format) { return readFile(path, format, control); },
            QStringLiteral("No CSV Header ") + ShownText::escaped(path),
            QStringLiteral("Error reading ") + ShownText::escaped(path) + QLatin1Char('\n'), path);
    if (cancelRequested()) {
        mReader.reset();
        qInfo().noquote() << QStringLiteral("Loading aborted: ") + path;
    }
    logLoadTime(timer);
    endInit();
}

void DataCsv::init(std::istream* stream)
{
    qDebug() << "init(std::istream *stream)";
    beginInit();
    QElapsedTimer timer;
    timer.start();
    const TextReadControl control = readControl();
    const std::streampos start = stream != nullptr ? stream->tellg() : std::streampos(-1);
    bool again = false;
    mReader = readTwice(
        [&](const csv::CSVFormat& format) {
            if (stream == nullptr)
                return TextAttempt();
            if (again) {
                stream->clear();
                stream->seekg(start == std::streampos(-1) ? std::streampos(0) : start);
            }
            again = true;
            return readTextTable(*stream, format, control);
        },
        QStringLiteral("No CSV Header"), QStringLiteral("Error reading stream\n"),
        QStringLiteral("stream"));
    if (cancelRequested()) {
        mReader.reset();
        qInfo().noquote() << QStringLiteral("Loading aborted: stream");
    }
    logLoadTime(timer);
    endInit();
}
