// The property and cursor tables. The controller owns their rows; after each refill of the
// property table the window turns the plain rows into editors and sends every edit of the user
// back to the controller as one call. A left click on an IO in the IO tree shows that IO's
// attributes in the same table.

#include "MainWindow.h"

#include "Attribute.h"
#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "FunctionEdit.h"
#include "IODelegate.h"
#include "IOTreePanel.h"
#include "MyIO.h"
#include "NumberFormat.h"

#include <QColorDialog>
#include <QDebug>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The columns of the property table.
constexpr int NameColumn = 0;
constexpr int ValueColumn = 1;
constexpr int KindColumn = 2;
constexpr int ReferenceColumn = 3;

// The first row whose name is exactly name; -1 when there is none.
int rowOf(const QStandardItemModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* item = model->item(row, NameColumn);
        if (item && item->text() == name)
            return row;
    }
    return -1;
}

// The value cell of the first row called name; null when there is none.
QStandardItem* valueOf(const QStandardItemModel* model, const QString& name)
{
    const int row = rowOf(model, name);
    return row < 0 ? nullptr : model->item(row, ValueColumn);
}

// The id in the value of the row called name; -1 without that row.
int idOf(const QStandardItemModel* model, const QString& name)
{
    const QStandardItem* value = valueOf(model, name);
    return value ? value->text().toInt(nullptr, 10) : -1;
}

bool isCheckRow(const QString& name)
{
    return name == QLatin1String("Logarithmic") || name == QLatin1String("Synchronized");
}

// "Min" and "Max" in the unit the axis shows: divided by 10 to the power of its "Exponent".
void scaleMinMax(QStandardItemModel* model)
{
    const QStandardItem* exponentCell = valueOf(model, QStringLiteral("Exponent"));
    if (!exponentCell)
        return;
    bool ok = false;
    int exponent = exponentCell->text().toInt(&ok, 10);
    if (!ok)
        exponent = 0;
    const double divisor = std::pow(10.0, exponent);
    for (const char* name : { "Min", "Max" }) {
        QStandardItem* value = valueOf(model, QString::fromLatin1(name));
        if (!value)
            continue;
        const double number = QLocale::system().toDouble(value->text(), &ok);
        // A text that is no number stays as it is rather than turning into a 0.
        if (ok)
            value->setText(NumberFormat(number / divisor, 'g', 15, false));
    }
}

// The plot palette, offered as the colour dialog's custom colours.
const QColor sPlotPalette[] = { QColor(255, 63, 63), QColor(0, 200, 0), QColor(63, 63, 255),
    QColor(0, 200, 200), QColor(255, 0, 255), QColor(255, 127, 0), QColor(127, 255, 127),
    QColor(127, 0, 255), QColor(255, 127, 255) };

// A colour row's value cell: a swatch of the colour its text names, under its text in black or
// white, whichever stands out from the swatch (the view's own text colour vanishes on a swatch as
// dark as itself). A text that names no colour paints as black.
void showSwatch(QStandardItem* value)
{
    const QColor colour(value->text());
    value->setBackground(QBrush(colour));
    // Lightness as the eye sees it: a pure blue is dark, a pure yellow light.
    const bool light = qGray(colour.rgb()) >= 128;
    value->setForeground(QBrush(light ? QColor(Qt::black) : QColor(Qt::white)));
}

} // namespace

FunctionEdit* MainWindow::propertyEditor() const
{
    return mPropEditor.data();
}

void MainWindow::connectPropertyTables()
{
    mIODelegate = std::make_unique<IODelegate>();
    connect(mController, &Controller::tableModelClear, this, &MainWindow::tableModelClear);
    connect(mController, &Controller::tableModelChanged, this, &MainWindow::tableModelChanged);
    connect(mController, &Controller::tableDataChanged, this, &MainWindow::tableDataChanged);
    connect(mController, &Controller::tableModelUpdated, this, &MainWindow::tableModelUpdated);
    connect(mController, &Controller::cursorModelChanged, this, &MainWindow::cursorModelChanged);
    connect(mPropTable, &QAbstractItemView::pressed, this, &MainWindow::tablePressed);
    connect(mTableModel, &QStandardItemModel::itemChanged, this, &MainWindow::tableItemChanged);
}

void MainWindow::tableModelChanged()
{
    const QScopedValueRollback<bool> writing(mTableWriting, true);
    QStandardItemModel* model = mTableModel;
    const int rows = model->rowCount();

    for (int row = 0; row < rows; ++row) {
        const QStandardItem* nameCell = model->item(row, NameColumn);
        QStandardItem* value = model->item(row, ValueColumn);
        if (!nameCell || !value)
            continue;
        const QString name = nameCell->text();
        if ((name == QLatin1String("Default lower") || name == QLatin1String("Default upper"))
            && value->text() == QLatin1String("nan"))
            value->setText(QString());
        if (isCheckRow(name)) {
            value->setCheckable(true);
            value->setCheckState(
                value->text().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                    ? Qt::Checked
                    : Qt::Unchecked);
        }
    }

    scaleMinMax(model);

    if (model->columnCount() < ReferenceColumn + 1)
        model->setColumnCount(ReferenceColumn + 1);
    for (int row = 0; row < rows; ++row) {
        QStandardItem* value = model->item(row, ValueColumn);
        const QString text = value ? value->text() : QString();
        if (value)
            value->setToolTip(text);
        model->setItem(row, ReferenceColumn, new QStandardItem(text));
    }
    mPropTable->hideColumn(KindColumn);
    mPropTable->hideColumn(ReferenceColumn);

    // The editor of the rows before, if any, went with them.
    mPropEditor = nullptr;
    const int functionRow = rowOf(model, QStringLiteral("Function"));
    if (functionRow >= 0) {
        const QModelIndex index = model->index(functionRow, ValueColumn);
        auto* editor = new FunctionEdit(mPropTable->viewport());
        editor->setShowLineNumbers(false);
        editor->setHighlightLine(false);
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        // The sender goes with the editor, and so does this connection. The formula menu waits
        // for its choice: it is shown from the event loop, not inside the editor's own event
        // handling, since the editor goes with the rows it stands in.
        const QPointer<FunctionEdit> guarded(editor);
        connect(
            editor, &QWidget::customContextMenuRequested, this,
            [this, guarded](const QPoint& pos) {
                if (guarded)
                    showContextChannelEditor(guarded, pos);
            },
            Qt::QueuedConnection);
        editor->setAcceptDrops(true);
        connect(editor, &FunctionEdit::calculate, this, &MainWindow::tableFunctionChanged);
        editor->setPlainText(model->data(index).toString());
        editor->setFixedHeight(50);
        mPropTable->setIndexWidget(index, editor);
        mPropEditor = editor;
    }

    const int plotId = idOf(model, QStringLiteral("PlotID"));
    const int axisId = idOf(model, QStringLiteral("AxisID"));
    const int channelId = idOf(model, QStringLiteral("ID"));
    for (int row = 0; row < rows; ++row) {
        const QStandardItem* nameCell = model->item(row, NameColumn);
        QStandardItem* value = model->item(row, ValueColumn);
        if (!nameCell || !value || !nameCell->text().contains(QLatin1String("color"), Qt::CaseInsensitive))
            continue;
        showSwatch(value);
        auto* button = new QPushButton(mPropTable->viewport());
        button->setFlat(true);
        button->setAutoFillBackground(false);
        const QString name = nameCell->text();
        const QStandardItem* kindCell = model->item(row, KindColumn);
        const QString kind = kindCell ? kindCell->text() : QString();
        const QString colour = value->text();
        connect(button, &QPushButton::clicked, this,
            [this, name, kind, colour, plotId, axisId, channelId] {
                colorClicked(name, kind, colour, plotId, axisId, channelId);
            });
        mPropTable->setIndexWidget(value->index(), button);
    }

    mPropTable->resizeColumnToContents(NameColumn);
    mPropTable->resizeRowsToContents();
    for (const char* name : { "ID", "PlotID", "AxisID" }) {
        const int row = rowOf(model, QString::fromLatin1(name));
        if (row >= 0)
            mPropTable->hideRow(row);
    }
}

void MainWindow::tableModelUpdated()
{
    const QScopedValueRollback<bool> writing(mTableWriting, true);
    scaleMinMax(mTableModel);
    if (QStandardItem* colour = valueOf(mTableModel, QStringLiteral("Color")))
        showSwatch(colour);
    mPropTable->resizeColumnToContents(NameColumn);
    mPropTable->resizeRowsToContents();
}

void MainWindow::tableDataChanged(const QString& name, const QString& value)
{
    const QScopedValueRollback<bool> writing(mTableWriting, true);
    if (QStandardItem* cell = valueOf(mTableModel, name)) {
        cell->setText(value);
        cell->setEditable(false);
    }
    mPropTable->viewport()->update();
}

void MainWindow::tableItemChanged(QStandardItem* item)
{
    if (mTableWriting || !mController || !item || item->model() != mTableModel)
        return;
    const int row = item->row();
    const QStandardItem* nameCell = mTableModel->item(row, NameColumn);
    if (!nameCell || nameCell->text() == QLatin1String("Data"))
        return;
    const QStandardItem* value = mTableModel->item(row, ValueColumn);
    const QStandardItem* kind = mTableModel->item(row, KindColumn);
    const QStandardItem* reference = mTableModel->item(row, ReferenceColumn);
    if (!value || !kind || !reference)
        return;
    const QString name = nameCell->text();
    QString newValue = value->text();
    if (value->isCheckable())
        newValue = QLatin1String(value->checkState() == Qt::Checked ? "true" : "false");
    // A check box always goes on: ticking it leaves its text as it was.
    if (newValue == reference->text() && !isCheckRow(name))
        return;
    const int channelId = idOf(mTableModel, QStringLiteral("ID"));
    const int plotId = idOf(mTableModel, QStringLiteral("PlotID"));
    const int axisId = idOf(mTableModel, QStringLiteral("AxisID"));
    const QString kindText = kind->text();
    // The controller refills the table: item and its row are gone afterwards.
    const QScopedValueRollback<bool> writing(mTableWriting, true);
    mController->attributeChanged(plotId, axisId, channelId, kindText, name, newValue);
}

void MainWindow::colorClicked(const QString& name, const QString& kind, const QString& value,
    int plotId, int axisId, int channelId)
{
    if (plotId == -1)
        return;
    const QColor initial(value);
    for (int i = 0; i < int(std::size(sPlotPalette)); ++i)
        QColorDialog::setCustomColor(i, sPlotPalette[i]);
    const QColor chosen = Dialogs::get().color(this, initial);
    if (!chosen.isValid() || chosen == initial)
        return;
    mController->attributeChanged(plotId, axisId, channelId, kind, name, chosen.name());
}

void MainWindow::tableFunctionChanged()
{
    // The controller's refill replaces the editor: only this pointer tells whether it lives.
    const QPointer<FunctionEdit> editor = mPropEditor;
    // The window is going: its controller takes nothing any more.
    if (!editor || !mController)
        return;
    QString formula = editor->toPlainText();
    if (!formula.contains(QLatin1Char('\n')))
        return;
    formula.remove(QLatin1Char('\n'));
    editor->setPlainText(formula);

    const QStandardItem* source = valueOf(mTableModel, QStringLiteral("Source"));
    if (!source)
        source = mTableModel->item(0, ValueColumn);
    const QStandardItem* id = valueOf(mTableModel, QStringLiteral("ID"));
    if (!id)
        id = mTableModel->item(2, ValueColumn);
    if (!source || !id)
        return;
    const QString sourceName = source->text();
    const int channelId = id->text().toInt(nullptr, 10);
    try {
        mController->channelChanged(sourceName, channelId, formula);
    } catch (const std::exception& error) {
        on_ErrorMessage(QStringLiteral("Python Error"), QString::fromUtf8(error.what()));
    }
}

void MainWindow::tableModelClear()
{
    const int row = rowOf(mTableModel, QStringLiteral("Function"));
    if (row < 0 || !mPropEditor)
        return;
    if (mPropTable->indexWidget(mTableModel->index(row, ValueColumn)) != mPropEditor.data())
        return;
    const QStandardItem* reference = mTableModel->item(row, ReferenceColumn);
    const QString referenceText = reference ? reference->text() : QString();
    // A text the editor has committed already (its own reference) went to the controller once.
    if (mPropEditor->toPlainText() == referenceText || !mPropEditor->hasChanged())
        return;
    mPropEditor->setPlainText(mPropEditor->toPlainText() + QLatin1Char('\n'));
    tableFunctionChanged();
}

void MainWindow::tablePressed(const QModelIndex&)
{
    if (!inputState().buttons.testFlag(Qt::RightButton))
        return;
    if (rowOf(mTableModel, QStringLiteral("ID")) < 0)
        return;
    mController->showContextChannel(idOf(mTableModel, QStringLiteral("ID")));
}

void MainWindow::cursorModelChanged()
{
    if (mCursorModel->rowCount() == 0)
        return;
    const char* const headers[] = { "I/O", "Cursor1", "Cursor2", "Difference" };
    for (int column = 1; column <= 4; ++column)
        mCursorModel->setHeaderData(
            column, Qt::Horizontal, QString::fromLatin1(headers[column - 1]), Qt::EditRole);
    mCursorTable->hideColumn(0);
    mCursorTable->setItemDelegateForColumn(1, mIODelegate.get());
    QHeaderView* header = mCursorTable->horizontalHeader();
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setMinimumSectionSize(100);
    for (int column = 2; column <= 4; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        mCursorTable->resizeColumnToContents(column);
    }
}

bool MainWindow::showIOAttributes(const QModelIndex& index)
{
    const QStandardItem* item = mIOWindow->itemAt(index);
    if (!item)
        return false;
    const QSharedPointer<MyIO> io =
        item->data(Qt::UserRole + 1).value<QWeakPointer<MyIO>>().toStrongRef();
    if (!io)
        return false;

    tableModelClear();
    mTableModel->clear();
    mTableModel->setColumnCount(2);

    struct Row
    {
        std::unique_ptr<BaseAttribute> attribute;
        const char* kind;
    };
    std::vector<Row> rows;
    for (BaseAttribute* attribute : io->getAttributes())
        rows.push_back({ std::unique_ptr<BaseAttribute>(attribute), "IO" });
    // A cross-cast: the file sources do not declare the plug-in interface qobject_cast asks for.
    if (auto* source = dynamic_cast<DataSource*>(io->getSource())) {
        for (BaseAttribute* attribute : source->getAttributes())
            rows.push_back({ std::unique_ptr<BaseAttribute>(attribute), "Source" });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.attribute->getOrderNum() > b.attribute->getOrderNum();
    });
    for (const Row& row : rows) {
        auto* name = new QStandardItem(row.attribute->getName());
        name->setEditable(false);
        auto* value = new QStandardItem(Controller::attributeText(row.attribute->getValue()));
        value->setEditable(false);
        mTableModel->appendRow({ name, value, new QStandardItem(QString::fromLatin1(row.kind)) });
    }
    tableModelChanged();
    return true;
}
