#pragma once

// The input of the end-to-end benchmarks: CSV files of t and ten noisy columns, written once into
// the folder "e2e" beside the benchmark's bin folder (SCOPELIX_E2E_DIR replaces it), and the
// channel selection of the ten columns on one axis.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace e2e {

constexpr int kColumns = 10;

inline QString dataFolder()
{
    const QByteArray given = qgetenv("SCOPELIX_E2E_DIR");
    const QString folder = given.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/../e2e")
        : QString::fromLocal8Bit(given);
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// The CSV file of rows rows: "t,c1,...,c10", t = i ms, column k = k - 1 + 0.2 sin(2 pi t / 0.7 s)
// + uniform noise in [0, 0.2): ten bands of 0.6 with gaps of 0.4 between them, which stay apart
// in a picture however many samples share a pixel column. Written once (through a temporary
// name).
inline QString csvFile(long rows)
{
    const QString path = dataFolder() + QStringLiteral("/rows%1.csv").arg(rows);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    std::FILE* out = std::fopen(QFile::encodeName(partial).constData(), "wb");
    if (!out)
        return QString();
    std::string header = "t";
    for (int k = 1; k <= kColumns; ++k)
        header += ",c" + std::to_string(k);
    header += '\n';
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<char> line(512);
    unsigned long long state = 88172645463325252ULL;
    for (long i = 0; i < rows; ++i) {
        const double t = i * 1e-3;
        char* at = line.data();
        char* end = line.data() + line.size();
        at = std::to_chars(at, end, t, std::chars_format::fixed, 3).ptr;
        const double wave = 0.2 * std::sin(2 * M_PI * t / 0.7);
        for (int k = 0; k < kColumns; ++k) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const double noise = 0.2 * double(state >> 11) / double(1ULL << 53);
            *at++ = ',';
            at = std::to_chars(at, end, k + wave + noise, std::chars_format::fixed, 5).ptr;
        }
        *at++ = '\n';
        std::fwrite(line.data(), 1, std::size_t(at - line.data()), out);
    }
    const bool written = std::fclose(out) == 0;
    if (!written || !QFile::rename(partial, path))
        return QString();
    return path;
}

inline QByteArray selectionText()
{
    QByteArray text = "[YAXIS]\nYAxis1=";
    for (int k = 1; k <= kColumns; ++k)
        text += (k > 1 ? "$c" : "c") + QByteArray::number(k);
    return text + "\n[XAXIS]\nName=t\n";
}

inline QString selectionFile()
{
    const QString path = dataFolder() + QStringLiteral("/ten.chs");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(selectionText());
    return path;
}

} // namespace e2e
