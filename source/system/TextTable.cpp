/*
 * Turns delimited text into a TextTable on the loading thread, then turns that table into a
 * source's IOs on the GUI thread, with the texts that report how a reading went. readTextTable
 * never lets an exception out. It sorts every outcome into a TextAttempt status, and the table
 * rides along only for Ok and NoHeader. Callers use refusesText and throwRefusal to stop init on
 * the statuses that refuse the text. Otherwise they hand the table to buildTextIOs, which consumes
 * it and replaces the source's IOs. partialReadText, readNotes and attemptError only read a table
 * or an attempt and build user-facing strings from it.
 */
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

// Tab is left out of the trim set because secondTextFormat offers it as a delimiter, and trimming
// it would strip the field separator itself.
csv::CSVFormat textFormat(const std::vector<char>& candidates)
{
    csv::CSVFormat format;
    format.delimiter(candidates).quote('"').header_row(0).trim({ ' ', '\f', '\v' });
    return format;
}

// The placeholder that every missing or refused table leaves: an IO "t" of type Double in seconds,
// with no samples.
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
    // The default status is UnknownError, so every path below must set its own status before it
    // returns.
    TextAttempt attempt;
    try {
        csv::CSVReader reader(&stream, format);
        qDebug().noquote() << QStringLiteral("delimiter ")
                + ShownText::escaped(QString(QLatin1Char(reader.get_format().get_delim())));
        auto table = std::make_unique<TextTable>();
        table->names = reader.get_col_names();
        // Without names, a reader error means the stream failed at the header. Without names and
        // without an error, the text falls through to NoHeader further down.
        if (table->names.empty() && !reader.get_read_error().empty()) {
            attempt.status = TextReadStatus::ReadFailed;
            attempt.what = QString::fromLocal8Bit(reader.get_read_error().c_str());
            return attempt;
        }
        if (reader.has_trailing_delimiter())
            qInfo() << "Rows end with a delimiter beyond the header's columns, which is no column";
        // A quote that the header opens and the text does not close takes the rest of the text
        // into its field: that is no name, and no row follows.
        const std::size_t openHeader = reader.header_open_quote();
        // openHeader is the line where the unclosed quote starts, and 0 means there is none. For
        // example, the header a,b,"c keeps a and b and drops the field that swallowed the rest of
        // the text.
        if (openHeader != 0 && !table->names.empty())
            table->names.pop_back();
        // Name length is checked before the column count, so a header that breaks both limits
        // reports NameTooLong, with a 1-based column number.
        for (std::size_t j = 0; j < table->names.size(); ++j) {
            if (table->names[j].size() > kMaxNameBytes) {
                attempt.status = TextReadStatus::NameTooLong;
                attempt.what =
                    MyIO::columnNameTooLong(qint64(j + 1), qint64(table->names[j].size()));
                attempt.headerLine = reader.get_header_line();
                return attempt;
            }
        }
        if (table->names.size() > kMaxColumns) {
            attempt.status = TextReadStatus::TooManyColumns;
            attempt.what =
                QStringLiteral("the header has %1 columns, more than the %2 a text may have")
                    .arg(table->names.size())
                    .arg(kMaxColumns);
            attempt.headerLine = reader.get_header_line();
            return attempt;
        }
        // This runs after both limit checks, so an open-quote header is still refused for an
        // overlong name or too many columns. It yields one empty column and summary per kept name,
        // and its end is marked OpenQuote so that partialReadText reports it.
        if (openHeader != 0) {
            if (!reader.get_read_error().empty()) {
                // The quote may close in the text that the stream did not give.
                attempt.status = TextReadStatus::ReadFailed;
                attempt.what = QString::fromLocal8Bit(reader.get_read_error().c_str());
                return attempt;
            }
            table->columns.resize(table->names.size());
            for (const std::vector<double>& column : table->columns)
                table->summaries.push_back(MyIO::summarize(column));
            table->headerLine = reader.get_header_line();
            table->rowsBeforeHeader = reader.rows_before_header();
            table->end.kind = csv::ReadEnd::Kind::OpenQuote;
            table->end.line = openHeader;
            attempt.status = TextReadStatus::Ok;
            attempt.table = std::move(table);
            return attempt;
        }
        // NoHeader still carries the empty table, so the caller can tell it apart from the cases
        // that have no table.
        if (table->names.empty()) {
            attempt.status = TextReadStatus::NoHeader;
            attempt.table = std::move(table);
            return attempt;
        }
        csv::ColumnOptions options;
        options.decimal_comma = true;
        // The caller's thread count, cancel flag and chunk observer are passed straight to the
        // reader, so cancelLoad reaches the parsing threads.
        options.threads = control.threads;
        options.cancel = control.cancel;
        options.on_chunk = control.onChunk;
        csv::ColumnData data = reader.read_columns(options);
        // A cancelled read keeps nothing: no table goes back, so there is nothing to open.
        if (data.end.kind == csv::ReadEnd::Kind::Cancelled) {
            attempt.status = TextReadStatus::Cancelled;
            return attempt;
        }
        // A stream failure counts as ReadFailed only when no row came through. With rows, the
        // table keeps them and its end records the failure for partialReadText.
        if (data.rows == 0 && data.end.kind == csv::ReadEnd::Kind::StreamFailed) {
            attempt.status = TextReadStatus::ReadFailed;
            attempt.what = QString::fromLocal8Bit(data.end.cause.c_str());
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
        table->spanningFields = data.spanning_fields;
        table->spanningLine = data.spanning_line;
        table->spanningColumn = data.spanning_column;
        table->spanningBreaks = data.spanning_breaks;
        table->headerLine = data.header_line;
        table->rowsBeforeHeader = data.rows_before_header;
        table->end = data.end;
        attempt.status = TextReadStatus::Ok;
        attempt.table = std::move(table);
    } catch (const std::bad_alloc&) {
        // The attempt is reset here, so these three statuses carry neither a table nor a what
        // text.
        attempt = TextAttempt();
        attempt.status = TextReadStatus::OutOfMemory;
    } catch (const csv::Utf16Text&) {
        attempt = TextAttempt();
        attempt.status = TextReadStatus::Utf16;
    } catch (const csv::Utf32Text&) {
        attempt = TextAttempt();
        attempt.status = TextReadStatus::Utf32;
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
        // Any overlong name throws away the whole table, logs a warning and leaves only the empty
        // "t".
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
        // A name with no matching column or summary still gets an IO, but one without samples.
        // Matching columns are moved out of the table.
        if (j < table->columns.size() && j < table->summaries.size())
            ios.emplace_back(&source, name, IOType::Double, QString(),
                std::move(table->columns[j]), table->summaries[j]);
        else
            ios.emplace_back(&source, name, IOType::Double, QString(), std::vector<double>());
    }

    // Two columns of the same valid name stay two IOs; a second column "t" is renamed there.
    keepNamesApart(ios);
    // This is tested after keepNamesApart and on the original name, so a renamed second "t" does
    // not count as the time IO.
    const bool hasTime = std::any_of(ios.cbegin(), ios.cend(),
        [](const MyIO& io) { return io.getOriginalName() == QLatin1String("t"); });

    // Only one warning is logged: a bad row first, else a failed stream, else the count of values
    // that were not numbers.
    if (table->end.badRow())
        qWarning().noquote() << QStringLiteral("Bad row in ") + ShownText::escaped(path)
                + QStringLiteral(": ") + QString::fromStdString(table->end.text())
                + QStringLiteral("; the rows before it are kept");
    else if (table->end.kind == csv::ReadEnd::Kind::StreamFailed)
        qWarning().noquote() << QStringLiteral("Read error in ") + ShownText::escaped(path)
                + QStringLiteral(": ") + QString::fromLocal8Bit(table->end.cause.c_str())
                + QStringLiteral("; the rows before it are kept");
    else if (table->failed >= 1)
        qWarning().noquote() << QStringLiteral("Failed to convert ")
                + QString::number(table->failed) + QStringLiteral(" values");
    // The table's remaining memory is freed here, before the time IO copies a column and the
    // vector grows.
    table.reset();

    // With no "t", the first column is copied, renamed "t" with unit "s" and appended last. For
    // example, columns x and y give the IOs x, y, t, where t holds x's samples. A header without
    // names gives only the empty "t".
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

    // The count is read first because replaceIOs takes the vector.
    const std::size_t count = ios.size();
    source.replaceIOs(std::move(ios));
    chooseView(source, count);
}

QString partialReadText(const TextTable& table)
{
    // A cancelled read is not reported as partial, even though its end is not whole.
    if (table.end.whole() || table.end.kind == csv::ReadEnd::Kind::Cancelled)
        return QString();
    QString text = QString::fromLocal8Bit(table.end.text().c_str()) + QStringLiteral("; ");
    // For example, rows == 2 appends "the first 2 rows were read" after the end's own text.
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

namespace {

// The name of column j as a note shows it.
QString shownColumn(const TextTable& table, std::size_t j)
{
    return ShownText::shown(
        j < table.names.size() ? QString::fromStdString(table.names[j]) : QString());
}

} // namespace

QString readNotes(const TextTable& table)
{
    QStringList notes;
    if (table.rowsBeforeHeader > 0 && table.headerLine > 1)
        notes << QStringLiteral("line %1 is taken as the header; ").arg(table.headerLine)
                + (table.headerLine == 2 ? QStringLiteral("the 1 line before it was not read")
                                         : QStringLiteral("the %1 lines before it were not read")
                                               .arg(table.headerLine - 1));
    // Only the first failure's line and column are named, however many values failed.
    if (table.failed > 0) {
        const QString column = shownColumn(table, table.failedColumn);
        notes << (table.failed == 1 ? QStringLiteral("1 value is no number and was read as 0")
                                    : QStringLiteral("%1 values are no number and were read as 0")
                                          .arg(table.failed))
                + QStringLiteral(", the first at line %1, column \"%2\"")
                      .arg(table.failedLine)
                      .arg(column);
    }
    if (table.skippedRows > 0)
        notes
            << (table.skippedRows == 1
                       ? QStringLiteral("1 row of one field was skipped")
                       : QStringLiteral("%1 rows of one field were skipped").arg(table.skippedRows))
                + QStringLiteral(", the first at line %1").arg(table.skippedLine);
    if (table.spanningFields > 0) {
        const QString where = QStringLiteral("line %1, column \"%2\"")
                                  .arg(table.spanningLine)
                                  .arg(shownColumn(table, table.spanningColumn));
        const QString over = (table.spanningBreaks == 1
                                     ? QStringLiteral("1 line end")
                                     : QStringLiteral("%1 line ends").arg(table.spanningBreaks))
            + QStringLiteral(" to line %1").arg(table.spanningLine + table.spanningBreaks);
        notes << (table.spanningFields == 1
                ? QStringLiteral("the quoted field at ") + where + QStringLiteral(", runs over ")
                    + over
                : QStringLiteral("%1 quoted fields run over line ends, the first at ")
                        .arg(table.spanningFields)
                    + where + QStringLiteral(", over ") + over);
    }
    // Each note present is joined with "; ", so a table with no notes gives an empty string.
    return notes.join(QStringLiteral("; "));
}

void logLoadTime(const QElapsedTimer& timer)
{
    // Nanoseconds divided by 1e6 give milliseconds to three decimals. For example, 1234567 ns is
    // logged as "load 1.235".
    qInfo().noquote() << QStringLiteral("load ")
            + QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3);
}

QString attemptError(const TextAttempt& attempt, const QString& noHeader, const QString& reading,
    const QString& file)
{
    // Each branch returns on its own, and UnknownError falls out of the switch to the plain "Read
    // error" below.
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
    case TextReadStatus::TooManyColumns:
    case TextReadStatus::ReadFailed:
        return QStringLiteral("Read error: ") + ShownText::escaped(file) + QStringLiteral(": ")
            + attempt.what;
    case TextReadStatus::Utf16:
        return QStringLiteral("Read error: ") + ShownText::escaped(file)
            + QStringLiteral(" is UTF-16 text, which is not read");
    case TextReadStatus::Utf32:
        return QStringLiteral("Read error: ") + ShownText::escaped(file)
            + QStringLiteral(" is UTF-32 text, which is not read");
    case TextReadStatus::UnknownError:
        break;
    }
    return QStringLiteral("Read error");
}

bool refusesText(const TextAttempt& attempt)
{
    // RuntimeError, OtherError, UnknownError and NoHeader are not refusals, so the source still
    // opens with an empty "t" after them.
    return attempt.status == TextReadStatus::OutOfMemory
        || attempt.status == TextReadStatus::NameTooLong
        || attempt.status == TextReadStatus::TooManyColumns || attempt.status == TextReadStatus::Utf16
        || attempt.status == TextReadStatus::Utf32 || attempt.status == TextReadStatus::ReadFailed;
}

void throwRefusal(const TextAttempt& attempt, const QString& file)
{
    // noHeader and reading can be left empty because no refusing status uses them in attemptError.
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
