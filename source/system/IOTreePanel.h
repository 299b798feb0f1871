#pragma once

#include "MyIOAction.h"

#include <QModelIndex>
#include <QString>
#include <QWidget>

class CustomTreeView;
class QItemSelectionModel;
class QLineEdit;
class QStandardItem;
class QStandardItemModel;
class TreeItemModel;

// The I/O tool window: a filter field above the IO tree, shown through a sorting and filtering
// proxy of the model the controller fills. It keeps the tree's expansion and selection and builds
// the tree's context menus; what a click, a double-click or a menu entry means is reported by its
// signals, whose indexes are the proxy's. GUI thread only.
class IOTreePanel : public QWidget
{
    Q_OBJECT

public:
    explicit IOTreePanel(QWidget* parent = nullptr);

    // The model shown; set once, before the panel is used.
    void setModel(QStandardItemModel* model);

    CustomTreeView* view() const { return mView; }

    // The model's item under an index of the view, null for none.
    QStandardItem* itemAt(const QModelIndex& index) const;
    // The item of the view's current index, and of the first selected one; null for none.
    QStandardItem* currentItem() const;
    QStandardItem* selectedItem() const;
    // The item whose path (the accessible texts of its ancestors and itself, joined by "_") is
    // path; an empty last part names the group "<Default I/Os>". Null when none is.
    QStandardItem* itemAtPath(const QString& path) const;
    // The source's own item, at the top of item's branch.
    static QStandardItem* sourceItemOf(QStandardItem* item);

    // Every word of text must occur in an item's path; an empty text shows the sources with their
    // first level open, any other text every match expanded. refilter applies the field's text.
    void applyFilter(const QString& text);
    void refilter();
    // After the controller changed the model: filtered again, and without a selection the first
    // source becomes selected and current.
    void modelChanged();
    // Expands item, selects it and makes it current.
    void expandItem(QStandardItem* item);
    // Opens or closes item and every item below it.
    void setBranchExpanded(QStandardItem* item, bool expanded);
    // The source named name opened at the top of the tree, every other source closed.
    void showSource(const QString& name);
    // The context menu of the item under index: the IO menu for an IO (with Collapse and Expand
    // when it has children), else the source menu, with the view entries for a source's branch.
    void showContextMenu(const QModelIndex& index);

signals:
    void released(const QModelIndex& index, const Qt::MouseButtons& buttons);
    void doubleClicked(const QModelIndex& index);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    // A context-menu entry was chosen, for the item of the path name path. Emitted while the menu
    // is still handling the click.
    void entryChosen(const QString& path, const QString& text, IOAction code);

private:
    QLineEdit* mFilter = nullptr;
    CustomTreeView* mView = nullptr;
    QStandardItemModel* mModel = nullptr;
    TreeItemModel* mProxy = nullptr;
    QItemSelectionModel* mSelection = nullptr;
};
