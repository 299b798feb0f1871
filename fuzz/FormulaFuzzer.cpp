// Any text as a formula, the way a channel-selection line or an archive member hands one over:
// through the formula check and, when the check accepts it, an evaluation over a small source
// (five samples of "t", "a" and "b") with every bound in force. Nothing may crash, leak, hang or
// allocate beyond the fuzzer's limits, and an evaluation after it must give its right values.

#include "../bench/BenchSource.h"
#include "FuzzSupport.h"
#include "FormulaEngine.h"
#include "MyChannel.h"
#include "MyIO.h"

#include <QSharedPointer>
#include <QString>

#include <vector>

namespace {

BenchSource* sSource = nullptr;
// One channel for every input, as the same plot line gets one formula after the other.
QSharedPointer<MyChannel>* sChannel = nullptr;

MyIO io(const char* name, std::vector<double> values)
{
    return MyIO(nullptr, QLatin1String(name), IOType::Double, QString(), std::move(values));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzing(argc, argv);
    FormulaEngine::start();
    sSource = new BenchSource(QStringLiteral("src"));
    sSource->append(std::vector<MyIO> { io("t", { 0, 0.1, 0.2, 0.3, 0.4 }),
        io("a", { 1, 2, 3, 4, 5 }), io("b", { -1, 0.5, 7, 1e300, -2 }) });
    sChannel = new QSharedPointer<MyChannel>(
        QSharedPointer<MyChannel>::create(sSource, QStringLiteral("a")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const QString formula =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    MyChannel* channel = sChannel->data();
    channel->updateFunction(formula, false);

    // Nothing the formula did reaches the next one.
    channel->updateFunction(QStringLiteral("abs(-2.5)*a+b//check"), false);
    const std::vector<double> expected { 1.5, 5.5, 14.5, 1e300, 10.5 };
    if (!channel->isValid() || channel->getArray() != expected)
        __builtin_trap();
    return 0;
}
