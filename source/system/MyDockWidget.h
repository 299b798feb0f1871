#pragma once

#include <QByteArray>
#include <QPointer>
#include <QPushButton>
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

    // Whether a dropped file's suffix (the part after the last dot) is one the program reads:
    // pad, dat, csv, txt, chs, zyvscopelix, in any case.
    static bool isSupportedSuffix(const QString& suffix);
    // For a supported suffix true; otherwise asks (a warning box parented to parent) whether to
    // go on with the file shown as name anyway: true for Yes.
    static bool acceptDroppedFile(QWidget* parent, const QString& name, const QString& suffix);

signals:
    void dockSelected(MyDockWidget* sender);
    void dockClosed(MyDockWidget* sender);
    void dockDropped(MyCustomPlot* mPlot, const QString& file);
    void dockDropped(MyCustomPlot* mPlot, const QByteArray& data, const QString& fileName);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Local files given as URLs and the shell's virtual files: each becomes a dockDropped
    // signal, delivered synchronously and in order. Answering No to the question about an
    // unsupported file ends the whole drop there, refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool selected = false;
    QPointer<MyCustomPlot> plot;
};

// A push button drawn flat until the mouse is over it.
class MyDockButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyDockButton(QWidget* parent = nullptr);
    ~MyDockButton() override;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
