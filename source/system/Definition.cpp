#include "Definition.h"

#include "Locations.h"

#include <QDir>
#include <QDirIterator>

Definition* Definition::getInstance()
{
    // Never destroyed: evaluations may still read it while the process ends.
    static Definition* instance = new Definition;
    return instance;
}

Definition::Definition()
    : mFolder(Locations::scripts())
{
    QDirIterator it(mFolder, { QStringLiteral("*.py") }, QDir::Files);
    while (it.hasNext())
        mScripts.append(it.next());
}

QStringList Definition::getScripts() const
{
    return mScripts;
}
