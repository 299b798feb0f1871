#pragma once

#include "ScopelixV2DataExport.h"
#include "TextSource.h"

#include <iosfwd>

// The source of CSV, TXT and every other delimited text file, and of text pasted from the
// clipboard: one IO of type "Double" per column, named by the header row, and a time IO "t" (the
// file's own column "t", else a copy of the first column). The delimiter is guessed; where the
// guess fails, a second reading without the comma as a candidate is tried. A text that cannot be
// read opens with an empty "t" after a critical message, but one that is refused (memory ran
// out, a column name of 4095 bytes or more, more than 65535 columns, UTF-16 text, a stream that
// failed before any row) stops init with std::runtime_error, so that it does not open
// (TextTable.h, refusesText); the second reading replaces neither a refusal nor a first reading
// that stopped at a bad row unless it reads every row of the text. A text whose reading ended
// early (a row that does not fit the header, a stream that failed) stops init with PartialRead
// once it has kept the rows before that point (TextSource::endInit).
class SCOPELIXV2DATA_EXPORT DataCsv : public TextSource
{
    Q_OBJECT

public:
    explicit DataCsv(QObject* parent = nullptr);
    ~DataCsv() override;

public slots:
    void init(const QString& path) override;
    void init(std::istream* stream) override;
};
