#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class MyCustomPlot;

// The container of one plot view: the window the controller places in the plot area. Its window
// title is the view's name (and tells the plot whether it shows histograms or spectra); its
// selected flag decides which view shows its selection highlighting. GUI thread only.
class MyDockWidget : public QWidget
{
    Q_OBJECT

public:
    MyDockWidget(
        const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MyDockWidget() override;

    bool isSelected() const { return selected; }
    // Both act only when the flag changes; the plot is refreshed so that its dimming follows.
    void select();
    void deselect();

    // The dock does not own the plot; the plot is a child widget and dies with the dock.
    void setPlot(QPointer<MyCustomPlot> plot);
    QPointer<MyCustomPlot> getPlot() const { return plot; }

signals:
    void dockSelected(MyDockWidget* sender);
    void dockClosed(MyDockWidget* sender);
    void dockDropped(MyCustomPlot* mPlot, const QString& file);
    void dockDropped(MyCustomPlot* mPlot, const QByteArray& data, const QString& fileName);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool selected = false;
    QPointer<MyCustomPlot> plot;
};
