#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class IODelegate;
class QPalette;
class QStandardItemModel;
class QTableView;

// The Cursors tool window: the cursor table over the model the controller fills with one row per
// channel (its readings at both cursors and their difference). GUI thread only.
class CursorPanel : public QWidget
{
    Q_OBJECT

public:
    // tablePalette: the table's own colours, against the tool window's.
    CursorPanel(const QPalette& tablePalette, QWidget* parent = nullptr);
    ~CursorPanel() override;

    // The model shown; set once, before the panel is used.
    void setModel(QStandardItemModel* model);

    QTableView* table() const { return mTable; }

    // After the controller refilled the rows: headers, the IO column elided at its left.
    void modelChanged();
    bool hasSelection() const;
    // The selected cells as text: tabs between the cells of a row, line feeds between rows; the
    // value columns with their digit groups joined and the decimal point of the user's locale.
    QString selectedText() const;

private:
    QTableView* mTable = nullptr;
    QStandardItemModel* mModel = nullptr;
    std::unique_ptr<IODelegate> mIODelegate;
};
