#pragma once

#include <QModelIndex>
#include <QTreeView>

// The IO tree's view: a tree view that says which mouse buttons were held at the press when a
// button is released over an item, so that the main window can tell a context request from a
// plain click.
class CustomTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit CustomTreeView(QWidget* parent = nullptr);

signals:
    void released(const QModelIndex& index, const Qt::MouseButtons& buttons);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::MouseButtons mButtons = Qt::NoButton;
};
