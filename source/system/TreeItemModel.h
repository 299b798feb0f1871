#pragma once

#include <QHash>
#include <QModelIndexList>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

class QDataStream;
class QStandardItem;
class QStandardItemModel;

// The sort and filter proxy between the IO-tree model and the IO tree view. It filters by the
// user's words, puts configuration snapshots after the IOs of their source and turns dragged
// items into the names a plot or a text field understands.
//
// Each item's lower-cased display path is kept while the source model stays as it is, and each
// item is decided once per pattern, so a keystroke in the filter field costs one pass over the
// items rather than one path walk per item and ancestor.
class TreeItemModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TreeItemModel(QObject* parent = nullptr);

    // The filter field's text: lower-cased, split at blanks; several words must all occur, in
    // any order; one word is a regular expression. A text that is no valid regular expression
    // yet (a half-typed "speed[") is matched as literal words instead of hiding every item.
    void setFilterText(const QString& text);
    static QRegularExpression filterPattern(const QString& text);

    // The name an item carries in drags and actions: for an IO the source's name, "_" and the
    // IO's name; for any other item its accessible-text path from the source down.
    static QString entryName(const QStandardItem* item);
    // The name for text targets: the IO's name, or the accessible-text path below the source
    // (the source's own accessible text for the top-level item).
    static QString textName(const QStandardItem* item);

    void setSourceModel(QAbstractItemModel* model) override;

    QMimeData* mimeData(const QModelIndexList& indexes) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

public:
    virtual bool checkRecursive(QStandardItem* item) const;
    void encodeData(const QModelIndexList& indexes, QDataStream& stream) const;

private:
    QStandardItemModel* standardModel() const;
    void sourceChanging();
    void sourceChanged();
    void rebuildPaths() const;
    void decide() const;

    struct Entry
    {
        // The lower-cased display path, and whether the current pattern keeps the item.
        QString path;
        bool accepted = true;
        // What sorting compares: the display text, and whether the item is a snapshot.
        QString text;
        bool snapshot = false;
    };
    // Caches; filled lazily from the const filter callbacks.
    mutable QHash<const QStandardItem*, Entry> mEntries;
    mutable bool mPathsValid = false;
    mutable bool mDecided = false;
    mutable QString mDecidedPattern;
    QList<QMetaObject::Connection> mConnections;
};
