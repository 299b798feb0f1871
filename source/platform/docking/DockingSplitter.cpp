#include "DockingSplitter.h"

#include <QDebug>

#include <cmath>

namespace {

// QSplitter takes the sizes it is given as the weights by which it shares out its space, also
// before it has a size of its own; a large scale keeps small shares above the parts' minimum
// sizes, which it would otherwise put in their place.
constexpr double kWeightScale = 1000000.0;

} // namespace

DockingSplitter::DockingSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this](int, int) { takeSizesFromScreen(); });
}

DockingSplitter::~DockingSplitter() = default;

QVector<double> DockingSplitter::fractions() const
{
    const int n = count();
    if (mFractions.size() == n)
        return mFractions;
    return QVector<double>(n, n > 0 ? 1.0 / n : 0.0);
}

void DockingSplitter::setFractions(const QVector<double>& fractions)
{
    const int n = count();
    QVector<double> shares = fractions;
    if (shares.size() != n) {
        qWarning() << "docking: split of" << n << "parts given" << shares.size() << "shares";
        shares = QVector<double>(n, 1.0);
    }
    double sum = 0;
    for (double share : shares)
        sum += std::isfinite(share) && share > 0 ? share : 0;
    QList<int> weights;
    for (double& share : shares) {
        share = sum > 0 ? (std::isfinite(share) && share > 0 ? share / sum : 0) : 1.0 / n;
        weights << qMax(1, int(std::lround(share * kWeightScale)));
    }
    mFractions = shares;
    setSizes(weights);
}

void DockingSplitter::takeSizesFromScreen()
{
    const QList<int> now = sizes();
    double sum = 0;
    for (int size : now)
        sum += size;
    if (sum <= 0 || now.size() != count())
        return;
    mFractions.clear();
    for (int size : now)
        mFractions << size / sum;
}
