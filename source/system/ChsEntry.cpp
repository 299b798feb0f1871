#include "ChsEntry.h"

#include "ChsLimits.h"
#include "Dialogs.h"
#include "ShownText.h"

#include <QDebug>
#include <QMap>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

int shade(double fraction)
{
    return qBound(0, qRound(fraction * 255), 255);
}

// The "YAxis" keys in the order of their lines: "YAxis" + a number by that number (the text
// order would put line 10 right after line 1), then any other key containing "YAxis" in text
// order. Other keys are noted and left out.
QStringList axisKeysInLineOrder(const QMap<QString, QString>& keys, ChsNotes& notes)
{
    static const QRegularExpression numbered(QStringLiteral("^YAxis0*([0-9]+)$"));
    std::vector<std::pair<QString, QString>> byNumber; // digits without leading zeros, key
    QStringList others;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        const QString& key = it.key();
        if (!key.contains(QLatin1String("YAxis"))) {
            notes.add(QStringLiteral("Unknown key"), key);
            continue;
        }
        const QRegularExpressionMatch match = numbered.match(key);
        if (match.hasMatch())
            byNumber.emplace_back(match.captured(1), key);
        else
            others << key;
    }
    // Numbers of any length: a shorter digit string is the smaller number.
    std::stable_sort(byNumber.begin(), byNumber.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size())
            return a.first.size() < b.first.size();
        return a.first < b.first;
    });
    QStringList ordered;
    for (const auto& entry : byNumber)
        ordered << entry.second;
    return ordered + others;
}

// The keys and values of the "[XAXIS]" and "[YAXIS]" sections of one block; false, and the rest
// not read, at the first "YAxis" key beyond ChsLimits::kMaxAxesPerView (a million of them took
// seconds and hundreds of megabytes only to be refused). A key given again in a section is noted
// ("Duplicate key"); its later value stands.
bool readSections(
    const QString& block, QMap<QString, QString>& x, QMap<QString, QString>& y, ChsNotes& notes)
{
    int axes = 0;
    static const QRegularExpression setting(QStringLiteral("^(?<setting>.*?)=(?:(?<value>[^\\n]*))$"),
        QRegularExpression::MultilineOption);
    // Read in place: a block may be 16 MiB, and every copy of it costs as much.
    for (const QStringRef& piece : block.splitRef(QLatin1String("\n["))) {
        const int end = piece.indexOf(QLatin1Char(']'));
        if (end < 0)
            continue;
        QString header = piece.left(end).toString();
        header.remove(QLatin1Char('['));
        QMap<QString, QString>* section = nullptr;
        if (header == QLatin1String("XAXIS"))
            section = &x;
        else if (header == QLatin1String("YAXIS"))
            section = &y;
        if (!section)
            continue;
        QRegularExpressionMatchIterator it = setting.globalMatch(piece.mid(end + 1));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString key = match.captured(QStringLiteral("setting"));
            const bool given = section->contains(key);
            if (given)
                notes.add(QStringLiteral("Duplicate key"), key);
            if (section == &y && key.contains(QLatin1String("YAxis")) && !given
                && ++axes > ChsLimits::kMaxAxesPerView)
                return false;
            section->insert(key, match.captured(QStringLiteral("value")));
        }
    }
    return true;
}

// Whether a part of entry after a "//" is too long for a channel's name: every reader takes its
// custom name from such a part.
bool holdsTooLongName(const QString& entry)
{
    const QStringList parts = entry.section(QLatin1Char('{'), 0, 0).split(QLatin1String("//"));
    for (int i = 1; i < parts.size(); ++i) {
        if (MyIO::nameTooLong(parts.at(i).trimmed()))
            return true;
    }
    return false;
}

// Why entry (the text between from and end of value) is refused, in the words of ChsLimits;
// empty when it is within their bounds. Its length is looked at before anything copies it.
QString entryRefusal(const QString& value, int from, int end)
{
    if (end - from > ChsLimits::kMaxEntryChars)
        return ChsLimits::tooLongEntryText();
    const QString entry = value.mid(from, end - from);
    if (!isChsComment(entry) && holdsTooLongName(entry))
        return ChsLimits::tooLongNameText();
    return QString();
}

// The channel entries of an axis line (comments and empty entries left out), counted into
// channels. Taken one at
// a time: a line of millions of "$" holds no more channels than the bound lets through, and is
// not split whole only to be refused. At the first entry refused (entryRefusal) refusal says why
// and the rest is not taken.
QStringList channelEntries(const QString& value, int& channels, QString& refusal)
{
    QStringList entries;
    for (int from = 0; from <= value.size() && channels <= ChsLimits::kMaxChannels;) {
        int end = value.indexOf(QLatin1Char('$'), from);
        if (end < 0)
            end = value.size();
        refusal = entryRefusal(value, from, end);
        if (!refusal.isEmpty())
            break;
        const QString entry = value.mid(from, end - from);
        // An empty entry names no channel: the line an empty view writes ("YAxis1=") reads as
        // that empty view.
        if (!isChsComment(entry) && !entry.trimmed().isEmpty()) {
            entries << entry;
            ++channels;
        }
        from = end + 1;
    }
    return entries;
}

} // namespace

ChsNotes::~ChsNotes()
{
    report();
}

void ChsNotes::add(const QString& kind, const QString& what)
{
    for (Kind& known : mKinds) {
        if (known.kind == kind) {
            ++known.count;
            return;
        }
    }
    mKinds.push_back(Kind { kind, what, 1 });
}

void ChsNotes::report()
{
    const std::vector<Kind> kinds = std::exchange(mKinds, {});
    for (const Kind& kind : kinds) {
        // A case of kilobytes (a colour text, say) is shown by its start.
        QString line = kind.kind + QLatin1String(" \"") + ShownText::shown(kind.first)
            + QLatin1Char('"');
        if (kind.count > 1)
            line += QStringLiteral(" and %1 more").arg(kind.count - 1);
        Dialogs::get().notice(line);
    }
}

ChsEntry ChsEntry::parse(const QString& text)
{
    ChsEntry entry;
    const QStringList braces = text.split(QLatin1Char('{'));
    const QStringList names = braces.at(0).split(QLatin1String("//"));
    entry.name = names.at(0).trimmed();
    if (names.size() > 1)
        entry.customName = names.at(1).trimmed();
    if (braces.size() > 1) {
        entry.hasParameters = true;
        QString parameters = braces.at(1);
        parameters.remove(QLatin1Char('}'));
        entry.parameters = parameters.split(QLatin1Char(','));
    }
    return entry;
}

void ChsEntry::readParameters(double& lower, double& upper, bool& given,
    const std::function<void(const QColor&)>& color, ChsNotes& notes) const
{
    for (int k = 0; hasParameters && k < parameters.size(); ++k) {
        const QString& field = parameters.at(k);
        if (k < 2) {
            bool ok = false;
            const double number = field.toDouble(&ok);
            // "inf" and "nan" read as numbers, but no axis can show them: not given.
            ok = ok && qIsFinite(number);
            (k == 0 ? lower : upper) = ok ? number : qQNaN();
            given = given || ok;
        } else if (k == 2) {
            if (!field.isEmpty())
                color(chsColor(field, notes));
        } else {
            notes.add(QStringLiteral("Unknown Parameter"), field);
        }
    }
}

bool isChsComment(const QString& text)
{
    return text.startsWith(QLatin1String("//"));
}

ChsBlock ChsBlock::read(const QString& block, ChsNotes& notes)
{
    ChsBlock read;
    QMap<QString, QString> y;
    if (!readSections(block, read.x, y, notes)) {
        read.refusal = ChsLimits::tooManyAxesText();
        return read;
    }
    static const QStringList timeKeys { QStringLiteral("Name"), QStringLiteral("Fourier"),
        QStringLiteral("Histogram"), QStringLiteral("Synchronized") };
    for (auto it = read.x.constBegin(); it != read.x.constEnd(); ++it) {
        if (!timeKeys.contains(it.key()))
            notes.add(QStringLiteral("Unknown key"), it.key());
    }
    const QString time = read.x.value(QStringLiteral("Name"));
    read.refusal = entryRefusal(time, 0, time.size());
    if (!read.refusal.isEmpty())
        return read;
    for (const QString& key : axisKeysInLineOrder(y, notes)) {
        read.axes.append(channelEntries(y.value(key), read.channels, read.refusal));
        if (!read.refusal.isEmpty())
            return read;
        if (read.channels > ChsLimits::kMaxChannels)
            break;
    }
    return read;
}

QColor chsColor(QString text, ChsNotes& notes)
{
    if (text.startsWith(QLatin1Char('#'))) {
        const QColor color(text);
        if (color.isValid())
            return color;
        notes.add(QStringLiteral("Unknown color"), text);
        return QColor(Qt::red);
    }
    bool darker = false;
    bool lighter = false;
    if (text.startsWith(QLatin1Char('d'))) {
        darker = true;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1Char('l'))) {
        lighter = true;
        text.remove(0, 1);
    }
    static const QMap<QString, QColor> codes {
        { QStringLiteral("rd"), QColor(255, 0, 0) },
        { QStringLiteral("gn"), QColor(0, 255, 0) },
        { QStringLiteral("bl"), QColor(0, 0, 255) },
        { QStringLiteral("ye"), QColor(255, 255, 0) },
        { QStringLiteral("cn"), QColor(0, 255, 255) },
        { QStringLiteral("mg"), QColor(255, 0, 255) },
    };
    QColor color(Qt::red);
    const auto code = codes.constFind(text);
    if (code != codes.constEnd())
        color = *code;
    else
        notes.add(QStringLiteral("Unknown color"), text);
    if (!darker && !lighter)
        return color;
    const auto adjust = [&](double c) { return darker ? c * 0.5 : c + (1 - c) * 0.5; };
    return QColor(
        shade(adjust(color.redF())), shade(adjust(color.greenF())), shade(adjust(color.blueF())));
}

QString chsLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Read through the shared text: only a break to write copies it.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            text[i] = QLatin1Char('\n');
    }
    return text;
}

QString chsLinesRefusal(const QString& text, const QStringList& lines)
{
    if (text.size() > ChsLimits::kMaxBytes)
        return ChsLimits::tooLargeText();
    if (lines.size() > ChsLimits::kMaxAxesPerView)
        return ChsLimits::tooManyAxesText();
    int channels = 0;
    for (const QString& line : lines) {
        // A comment line is kept whole, as one entry.
        QString refusal = isChsComment(line) ? entryRefusal(line, 0, line.size()) : QString();
        if (refusal.isEmpty() && !isChsComment(line))
            channelEntries(line, channels, refusal);
        if (!refusal.isEmpty())
            return refusal;
        if (channels > ChsLimits::kMaxChannels)
            return ChsLimits::tooManyChannelsText();
    }
    return QString();
}
