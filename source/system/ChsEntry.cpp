#include "ChsEntry.h"

#include <QDebug>
#include <QMap>
#include <QtGlobal>

namespace {

int shade(double fraction)
{
    return qBound(0, qRound(fraction * 255), 255);
}

} // namespace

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
    const std::function<void(const QColor&)>& color) const
{
    for (int k = 0; hasParameters && k < parameters.size(); ++k) {
        const QString& field = parameters.at(k);
        if (k < 2) {
            bool ok = false;
            const double number = field.toDouble(&ok);
            (k == 0 ? lower : upper) = ok ? number : qQNaN();
            given = given || ok;
        } else if (k == 2) {
            if (!field.isEmpty())
                color(chsColor(field));
        } else {
            qCritical() << "Unknown Parameter" << field;
        }
    }
}

bool isChsComment(const QString& text)
{
    return text.startsWith(QLatin1String("//"));
}

QColor chsColor(QString text)
{
    if (text.startsWith(QLatin1Char('#'))) {
        const QColor color(text);
        if (color.isValid())
            return color;
        qCritical() << "Unknown color" << text;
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
        qCritical() << "Unknown color" << text;
    if (!darker && !lighter)
        return color;
    const auto adjust = [&](double c) { return darker ? c * 0.5 : c + (1 - c) * 0.5; };
    return QColor(
        shade(adjust(color.redF())), shade(adjust(color.greenF())), shade(adjust(color.blueF())));
}
