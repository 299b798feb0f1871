#pragma once

#include <QMimeData>
#include <QString>

// The drag payload of an IO named by its source: "text/plain" holds the IO's name, "text/source"
// the source's name (as UTF-8). A plot takes it as the IO the source's valid name, "_" and the
// text name. GUI thread only.
class MyIOMime : public QMimeData
{
    Q_OBJECT

public:
    MyIOMime(const QString& source, const QString& text);
    ~MyIOMime() override;
};
