#pragma once

#include "ScopelixV2DataExport.h"

#include <QString>
#include <QStringList>

// The user's formula scripts: every "*.py" file directly in the scripts folder, listed once when
// the singleton is created (scripts added later are found by the next process). Formula
// evaluation runs them after the alias table, in list order.
class SCOPELIXV2DATA_EXPORT Definition
{
public:
    static Definition* getInstance();
    QStringList getScripts() const;

private:
    Definition();

    QStringList mScripts;
    QString mFolder;
};
