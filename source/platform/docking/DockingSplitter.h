#pragma once

// A split of the docking layout. It keeps the parts' relative sizes itself: QSplitter reports
// sizes only once it has been laid out, and shares given before the manager is first shown must
// hold, also through a save and restore that never showed it.

#include <QSplitter>
#include <QVector>

class DockingSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit DockingSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~DockingSplitter() override;

    // One share per part, summing to 1. Parts added without a share get an equal one.
    QVector<double> fractions() const;
    // Normalises `fractions` (a sum of 0 gives equal parts) and hands them to the splitter.
    void setFractions(const QVector<double>& fractions);

private:
    void takeSizesFromScreen();

    QVector<double> mFractions;
};
