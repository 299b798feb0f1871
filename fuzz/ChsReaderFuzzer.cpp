// Any text as a channel selection, the way a ".chs" file, the clipboard or a dropped file hands
// one to the controller: read into a new view of a small source (eleven samples of "t", "Speed"
// and "Current") with the selection's bounds in force, formulas evaluated in the embedded
// interpreter. Nothing may crash, leak, hang or allocate beyond the fuzzer's limits, and an
// innocent selection read afterwards must give its channel with the right values.

#include "../bench/BenchSource.h"
#include "Controller.h"
#include "MyAxis.h"
#include "MyChannel.h"
#include "MyCustomPlot.h"
#include "MyIO.h"
#include "Settings.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QString>

#include <clocale>
#include <memory>
#include <vector>

namespace {

BenchSource* sSource = nullptr;

MyIO io(const char* name, std::vector<double> values)
{
    return MyIO(nullptr, QLatin1String(name), IOType::Double, QString(), std::move(values));
}

// The channels the view shows, oldest axis first.
std::vector<QSharedPointer<MyChannel>> shown(MyCustomPlot* plot)
{
    std::vector<QSharedPointer<MyChannel>> channels;
    for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
        if (const QSharedPointer<MyChannel> channel = weak.toStrongRef())
            channels.push_back(channel);
    }
    return channels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QApplication app(*argc, *argv);
    setlocale(LC_NUMERIC, "C");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Settings::getInstance()->setHardwareRendering(false);
    sSource = new BenchSource(QStringLiteral("motor"));
    std::vector<double> t;
    std::vector<double> speed;
    std::vector<double> current;
    for (int i = 0; i <= 10; ++i) {
        t.push_back(0.1 * i);
        speed.push_back(i);
        current.push_back(0.2 * i);
    }
    sSource->append(std::vector<MyIO> { io("t", t), io("Speed", speed), io("Current", current) });
    // One innocent selection before the first input: the state Qt and the interpreter make once
    // per process (fonts, styles, the interpreter itself) is not the first input's leak.
    LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>("[YAXIS]\nYAxis1=Speed\n"), 21);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        // A controller as the main window makes it, anew for every input: views, undo steps and
        // the channels they registered go with it.
        QMainWindow window;
        auto* menuBar = new QMenuBar(&window);
        window.setMenuBar(menuBar);
        auto* area = new ToolWindowManager(&window);
        window.setCentralWidget(area);
        auto* tree = new QStandardItemModel(&window);
        auto* table = new QStandardItemModel(&window);
        auto* cursors = new QStandardItemModel(0, 5, &window);
        auto controller = std::make_unique<Controller>(&window, area, menuBar, tree, table, cursors);
        controller->showSource(sSource, false);

        controller->interpretChs(nullptr, text);

        // The reading left the controller usable: an innocent selection in a view of its own,
        // over the IOs alone (a channel the input named "Speed" would take the IO's place).
        sSource->clearChannels();
        MyCustomPlot* plot = controller->addPlot(QStringLiteral("check"), sSource);
        if (!plot)
            __builtin_trap();
        controller->interpretChs(plot,
            QStringLiteral("[YAXIS]\nYAxis1=Speed*2//check\n[XAXIS]\nName=t{0,1}\n"));
        const std::vector<QSharedPointer<MyChannel>> channels = shown(plot);
        std::vector<double> expected;
        for (int i = 0; i <= 10; ++i)
            expected.push_back(2.0 * i);
        if (channels.size() != 1 || !channels.front()->isValid()
            || channels.front()->getArray() != expected)
            __builtin_trap();
    }
    sSource->clearChannels();
    return 0;
}
