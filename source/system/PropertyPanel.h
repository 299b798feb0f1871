#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

class FunctionEdit;
class QPalette;
class QStandardItem;
class QStandardItemModel;
class QTableView;

// The Properties tool window: the property table over the model the controller fills with rows
// of name, value and owner kind. After each refill it turns the plain rows into editors (check
// boxes, colour swatches with a button that opens the colour dialog, a formula editor over
// "Function"; "PlotID", "AxisID" and "ID" hidden, a hidden fourth column keeping each value as
// it was shown). Only the user's edits are reported, each naming plot, axis and channel; "Data"
// never is. GUI thread only.
class PropertyPanel : public QWidget
{
    Q_OBJECT

public:
    // tablePalette: the table's own colours, against the tool window's.
    PropertyPanel(const QPalette& tablePalette, QWidget* parent = nullptr);

    // The model shown; set once, before the panel is used.
    void setModel(QStandardItemModel* model);

    QTableView* table() const { return mTable; }
    // The formula editor over the "Function" row; null when the table has none.
    FunctionEdit* formulaEditor() const;
    // The id in the value of the row called name; -1 without that row.
    int idOf(const QString& name) const;
    bool hasRow(const QString& name) const;
    // The width below which the table's names and values cannot be read side by side.
    int readableWidth() const;

    // After the controller refilled the rows: the editors made anew.
    void modelChanged();
    // After the controller rewrote values in place: "Min" and "Max" scaled again, the colour
    // swatch repainted.
    void modelUpdated();
    // One value shown anew, not editable.
    void setValue(const QString& name, const QString& value);
    // Before the controller clears the rows: a formula still being edited is committed, to the
    // channel it was edited for.
    void commitPendingFormula();
    // The formula editor's commit: a formula ended by a line feed is reported once.
    void commitFormula();
    // Rows of the window's own making, shown read-only in place of the controller's: each a
    // name, a value and an owner kind. A formula still being edited is committed first by the
    // caller.
    struct Row
    {
        QString name;
        QString value;
        QString kind;
    };
    void showRows(const QList<Row>& rows);
    // An item of the model changed: the user's edit goes on as attributeEdited.
    void itemChanged(QStandardItem* item);
    // The colour dialog for a colour row, starting at value; a new colour goes on as
    // attributeEdited. Nothing without a plot.
    void chooseColour(const QString& name, const QString& kind, const QString& value, int plotId,
        int axisId, int channelId);

signals:
    // An edit of the user, for the controller's attribute change.
    void attributeEdited(int plotId, int axisId, int channelId, const QString& kind,
        const QString& name, const QString& value);
    // A committed formula of the channel id of the source sourceName.
    void formulaEdited(const QString& sourceName, int channelId, const QString& formula);
    // The formula editor asks for its context menu at pos.
    void formulaMenuRequested(FunctionEdit* editor, const QPoint& pos);
    // A mouse press on a row.
    void pressed(const QModelIndex& index);

private:
    QTableView* mTable = nullptr;
    QStandardItemModel* mModel = nullptr;
    // A refill deletes the editor, also while the editor's own commit is still being handled.
    QPointer<FunctionEdit> mEditor;
    // Set while the panel writes into the model itself: only the user's edits go on.
    bool mWriting = false;
};
