#include "TextTable.h"

#include "Datasource.h"
#include "ShownText.h"
#include "SourceIOs.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <istream>
#include <new>
#include <stdexcept>

namespace {

// Longer column names come from a damaged file (or one that is no text at all); the program
// writes none.
constexpr std::size_t kMaxNameBytes = MyIO::kMaxNameBytes;
// The most columns a text may have: as many IOs as a native trace holds at most.
constexpr std::size_t kMaxColumns = 65535;

csv::CSVFormat textFormat(const std::vector<char>& candidates)
{
    csv::CSVFormat format;
    format.delimiter(candidates).quote('"').header_row(0).trim({ ' ', '\f', '\v' });
    return format;
}

MyIO emptyTime(DataSource& source)
{
    return MyIO(&source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {});
}

} // namespace

csv::CSVFormat firstTextFormat()
{
    return textFormat(csv::CSVFormat::guess_csv().get_possible_delims());
}

csv::CSVFormat secondTextFormat()
{
    return textFormat({ '|', '\t', ';', '^' });
}

TextAttempt readTextTable(
    std::istream& stream, const csv::CSVFormat& format, const TextReadControl& control)
{
    TextAttempt attempt;
    try {
        csv::CSVReader reader(&stream, format);
        qDebug().noquote() << QStringLiteral("delimiter ")
                + QLatin1Char(reader.get_format().get_delim());
        auto table = std::make_unique<TextTable>();
        table->names = reader.get_col_names();
        table->headerLine = reader.get_header_line();
        if (table->names.empty() && !reader.get_read_error().empty()) {
            attempt.status = TextReadStatus::ReadFailed;
            attempt.what = QString::fromLocal8Bit(reader.get_read_error().c_str());
            return attempt;
        }
        if (reader.get_header_line() > 1)
            qInfo().noquote() << QStringLiteral("Line %1 is taken as the header; the lines before "
                                                "it are skipped")
                                     .arg(reader.get_header_line());
        if (reader.has_trailing_delimiter())
            qInfo() << "The rows end with a delimiter, which is no column";
        for (std::size_t j = 0; j < table->names.size(); ++j) {
            if (table->names[j].size() > kMaxNameBytes) {
                attempt.status = TextReadStatus::NameTooLong;
                attempt.what =
                    MyIO::columnNameTooLong(qint64(j + 1), qint64(table->names[j].size()));
                return attempt;
            }
        }
        if (table->names.size() > kMaxColumns) {
            attempt.status = TextReadStatus::RuntimeError;
            attempt.what = QStringLiteral("%1 columns, more than %2")
                               .arg(table->names.size())
                               .arg(kMaxColumns);
            return attempt;
        }
        if (table->names.empty()) {
            attempt.status = TextReadStatus::NoHeader;
            attempt.table = std::move(table);
            return attempt;
        }
        csv::ColumnOptions options;
        options.decimal_comma = true;
        options.threads = control.threads;
        options.cancel = control.cancel;
        options.on_chunk = control.onChunk;
        csv::ColumnData data = reader.read_columns(options);
        if (data.cancelled) {
            attempt.status = TextReadStatus::Cancelled;
            return attempt;
        }
        if (data.rows == 0 && !data.read_error.empty() && !data.bad_row) {
            attempt.status = TextReadStatus::ReadFailed;
            attempt.what = QString::fromLocal8Bit(data.read_error.c_str());
            return attempt;
        }
        table->columns = std::move(data.columns);
        table->summaries.reserve(table->columns.size());
        for (const std::vector<double>& column : table->columns)
            table->summaries.push_back(MyIO::summarize(column));
        table->rows = data.rows;
        table->failed = data.failed;
        table->failedLine = data.failed_line;
        table->failedColumn = data.failed_column;
        table->skippedRows = data.skipped_rows;
        table->skippedLine = data.skipped_line;
        table->badRow = data.bad_row;
        table->badRowText = QString::fromStdString(data.error);
        table->readError = QString::fromLocal8Bit(data.read_error.c_str());
        attempt.status = TextReadStatus::Ok;
        attempt.table = std::move(table);
    } catch (const std::bad_alloc&) {
        attempt = TextAttempt();
        attempt.status = TextReadStatus::OutOfMemory;
    } catch (const csv::Utf16Text&) {
        attempt = TextAttempt();
        attempt.status = TextReadStatus::Utf16;
    } catch (const std::runtime_error& error) {
        attempt.status = TextReadStatus::RuntimeError;
        attempt.what = QString::fromLocal8Bit(error.what());
    } catch (const std::exception& error) {
        attempt.status = TextReadStatus::OtherError;
        attempt.what = QString::fromLocal8Bit(error.what());
    } catch (...) {
        attempt.status = TextReadStatus::UnknownError;
    }
    return attempt;
}

void buildTextIOs(DataSource& source, const QString& path, std::unique_ptr<TextTable> table)
{
    if (!table) {
        source.replaceIOs(std::vector<MyIO> { emptyTime(source) });
        return;
    }

    for (const std::string& name : table->names) {
        if (name.size() > kMaxNameBytes) {
            qWarning().noquote() << QStringLiteral("Invalid file format: ") + path;
            source.replaceIOs(std::vector<MyIO> { emptyTime(source) });
            return;
        }
    }
    std::vector<MyIO> ios;
    ios.reserve(table->names.size() + 1);
    for (std::size_t j = 0; j < table->names.size(); ++j) {
        const QString name = QString::fromStdString(table->names[j]);
        if (j < table->columns.size() && j < table->summaries.size())
            ios.emplace_back(&source, name, IOType::Double, QString(),
                std::move(table->columns[j]), table->summaries[j]);
        else
            ios.emplace_back(&source, name, IOType::Double, QString(), std::vector<double>());
    }

    // Two columns of the same valid name stay two IOs; a second column "t" is renamed there.
    keepNamesApart(ios);
    const bool hasTime = std::any_of(ios.cbegin(), ios.cend(),
        [](const MyIO& io) { return io.getOriginalName() == QLatin1String("t"); });

    if (table->badRow)
        qWarning().noquote() << QStringLiteral("Bad row in ") + ShownText::escaped(path)
                + QStringLiteral(": ") + table->badRowText
                + QStringLiteral("; the rows before it are kept");
    else if (!table->readError.isEmpty())
        qWarning().noquote() << QStringLiteral("Read error in ") + ShownText::escaped(path)
                + QStringLiteral(": ") + table->readError
                + QStringLiteral("; the rows before it are kept");
    else if (table->failed >= 1)
        qWarning().noquote() << QStringLiteral("Failed to convert ")
                + QString::number(table->failed) + QStringLiteral(" values");
    table.reset();

    if (!hasTime) {
        if (ios.empty()) {
            ios.push_back(emptyTime(source));
        } else {
            MyIO time(ios.front());
            time.setName(QStringLiteral("t"), true);
            time.setOriginalName(QStringLiteral("t"));
            time.setUnit(QStringLiteral("s"));
            ios.push_back(std::move(time));
        }
    }

    const std::size_t count = ios.size();
    source.replaceIOs(std::move(ios));
    chooseView(source, count);
}

QString partialReadText(const TextTable& table)
{
    QString ended;
    if (table.badRow)
        ended = table.badRowText;
    else if (!table.readError.isEmpty())
        ended = QStringLiteral("the text cannot be read to its end: ") + table.readError;
    else
        return QString();
    QString text = ended + QStringLiteral("; ");
    if (table.rows == 0)
        text += QStringLiteral("no row was read");
    else if (table.rows == 1)
        text += QStringLiteral("the first row was read");
    else
        text += QStringLiteral("the first %1 rows were read").arg(table.rows);
    const QString notes = readNotes(table);
    if (!notes.isEmpty())
        text += QStringLiteral("; ") + notes;
    return text;
}

QString readNotes(const TextTable& table)
{
    QStringList notes;
    if (table.failed > 0) {
        const QString column = table.failedColumn < table.names.size()
            ? QString::fromStdString(table.names[table.failedColumn])
            : QString();
        notes << (table.failed == 1 ? QStringLiteral("1 value is no number and was read as 0")
                                    : QStringLiteral("%1 values are no number and were read as 0")
                                          .arg(table.failed))
                + QStringLiteral(", the first at line %1, column \"%2\"")
                      .arg(table.failedLine)
                      .arg(ShownText::shown(column));
    }
    if (table.skippedRows > 0)
        notes
            << (table.skippedRows == 1
                       ? QStringLiteral("1 row of one field was skipped")
                       : QStringLiteral("%1 rows of one field were skipped").arg(table.skippedRows))
                + QStringLiteral(", the first at line %1").arg(table.skippedLine);
    return notes.join(QStringLiteral("; "));
}

void logLoadTime(const QElapsedTimer& timer)
{
    qInfo().noquote() << QStringLiteral("load ")
            + QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3);
}

QString attemptError(const TextAttempt& attempt, const QString& noHeader, const QString& reading,
    const QString& file)
{
    switch (attempt.status) {
    case TextReadStatus::Ok:
    case TextReadStatus::Cancelled:
        return QString();
    case TextReadStatus::NoHeader:
        return noHeader;
    case TextReadStatus::RuntimeError:
        return reading + attempt.what;
    case TextReadStatus::OtherError:
        return QStringLiteral("Read error: ") + attempt.what;
    case TextReadStatus::OutOfMemory:
        return notEnoughMemoryText(file);
    case TextReadStatus::NameTooLong:
    case TextReadStatus::ReadFailed:
        return QStringLiteral("Read error: ") + ShownText::escaped(file) + QStringLiteral(": ")
            + attempt.what;
    case TextReadStatus::Utf16:
        return QStringLiteral("Read error: ") + ShownText::escaped(file)
            + QStringLiteral(" is UTF-16 text, which is not read");
    case TextReadStatus::UnknownError:
        break;
    }
    return QStringLiteral("Read error");
}

bool refusesText(const TextAttempt& attempt)
{
    return attempt.status == TextReadStatus::OutOfMemory
        || attempt.status == TextReadStatus::NameTooLong || attempt.status == TextReadStatus::Utf16
        || attempt.status == TextReadStatus::ReadFailed;
}

void throwRefusal(const TextAttempt& attempt, const QString& file)
{
    throw std::runtime_error(
        attemptError(attempt, QString(), QString(), file).toLocal8Bit().toStdString());
}

QString notEnoughMemoryText(const QString& file)
{
    return QStringLiteral("Read error: not enough memory for ") + ShownText::escaped(file);
}

void throwNotEnoughMemory(const QString& file)
{
    throw std::runtime_error(notEnoughMemoryText(file).toLocal8Bit().toStdString());
}
