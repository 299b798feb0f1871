#pragma once

// A data source the benchmarks fill themselves: it has no file behind it, so opening, closing
// and reloading do nothing.

#include "Datasource.h"

class BenchSource : public DataSource
{
public:
    using DataSource::DataSource;

    void init(const QString&) override { }
    void init(std::istream*) override { }
    void open(const QString&) override { }
    void close() override { }
    QString getFileFilter() override { return QString(); }
    void reload() override { }
};
