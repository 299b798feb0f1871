#include "PluginTestSupport.h"

#include "DataPluginLoader.h"

#include <QAction>
#include <QMenuBar>

namespace plugintest {

QMainWindow* hostWindow()
{
    // Never deleted: widgets must not outlive the application object, which ends after the
    // tests; the plug-in objects parent their dialogs to this menu bar for the whole run.
    static QMainWindow* window = [] {
        auto* created = new QMainWindow();
        DataPluginLoader::getInstance()->setWidget(created->menuBar());
        return created;
    }();
    return window;
}

QStringList menuTitles()
{
    QStringList titles;
    for (QAction* action : hostWindow()->menuBar()->actions())
        titles << action->text();
    return titles;
}

QSharedPointer<MyIO> TestSource::io(const QString& name) const
{
    for (const QSharedPointer<MyIO>& candidate : mIOs) {
        if (candidate->getName() == name)
            return candidate;
    }
    return nullptr;
}

Buffers::Buffers()
{
    for (const char* name : { "t", "Sine", "Rect", "Noise" })
        mBuffers.push_back(
            new MyIO(nullptr, QString::fromLatin1(name), IOType::Double, QString(), {}));
}

Buffers::~Buffers()
{
    for (MyIO* buffer : mBuffers)
        delete buffer;
}

void Buffers::add(const std::vector<double>& time, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < time.size(); ++i) {
        mBuffers[0]->append(time[i]);
        for (std::size_t b = 1; b < mBuffers.size(); ++b)
            mBuffers[b]->append(values[i] * double(b));
    }
}

} // namespace plugintest
