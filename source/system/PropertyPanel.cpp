#include "PropertyPanel.h"

#include "Dialogs.h"
#include "FunctionEdit.h"
#include "NumberFormat.h"

#include <QColorDialog>
#include <QDebug>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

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

PropertyPanel::PropertyPanel(const QPalette& tablePalette, QWidget* parent)
    : QWidget(parent)
{
    mTable = new QTableView(this);
    mTable->setPalette(tablePalette);
    mTable->setAlternatingRowColors(true);
    mTable->horizontalHeader()->hide();
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    mTable->verticalHeader()->hide();
    mTable->setDragDropMode(QAbstractItemView::NoDragDrop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTable);
    connect(mTable, &QAbstractItemView::pressed, this, &PropertyPanel::pressed);
}

void PropertyPanel::setModel(QStandardItemModel* model)
{
    mModel = model;
    mTable->setModel(mModel);
    connect(mModel, &QStandardItemModel::itemChanged, this, &PropertyPanel::itemChanged);
}

FunctionEdit* PropertyPanel::formulaEditor() const
{
    return mEditor.data();
}

int PropertyPanel::idOf(const QString& name) const
{
    return ::idOf(mModel, name);
}

bool PropertyPanel::hasRow(const QString& name) const
{
    return rowOf(mModel, name) >= 0;
}

int PropertyPanel::readableWidth() const
{
    // The longest attribute name beside a value of twenty characters, with the cells' padding,
    // the table's frame and its scroll bar.
    const QFontMetrics table(mTable->font());
    const int scrollBar = mTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int names = table.horizontalAdvance(QStringLiteral("Background Color"));
    const int values = 20 * table.averageCharWidth();
    return names + values + 4 * table.averageCharWidth() + 2 * mTable->frameWidth() + scrollBar;
}

void PropertyPanel::modelChanged()
{
    const QScopedValueRollback<bool> writing(mWriting, true);
    QStandardItemModel* model = mModel;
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
    mTable->hideColumn(KindColumn);
    mTable->hideColumn(ReferenceColumn);

    // The editor of the rows before, if any, went with them.
    mEditor = nullptr;
    const int functionRow = rowOf(model, QStringLiteral("Function"));
    if (functionRow >= 0) {
        const QModelIndex index = model->index(functionRow, ValueColumn);
        auto* editor = new FunctionEdit(mTable->viewport());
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
                    emit formulaMenuRequested(guarded, pos);
            },
            Qt::QueuedConnection);
        editor->setAcceptDrops(true);
        connect(editor, &FunctionEdit::calculate, this, &PropertyPanel::commitFormula);
        editor->setPlainText(model->data(index).toString());
        editor->setFixedHeight(50);
        mTable->setIndexWidget(index, editor);
        mEditor = editor;
    }

    const int plotId = idOf(QStringLiteral("PlotID"));
    const int axisId = idOf(QStringLiteral("AxisID"));
    const int channelId = idOf(QStringLiteral("ID"));
    for (int row = 0; row < rows; ++row) {
        const QStandardItem* nameCell = model->item(row, NameColumn);
        QStandardItem* value = model->item(row, ValueColumn);
        if (!nameCell || !value || !nameCell->text().contains(QLatin1String("color"), Qt::CaseInsensitive))
            continue;
        showSwatch(value);
        auto* button = new QPushButton(mTable->viewport());
        button->setFlat(true);
        button->setAutoFillBackground(false);
        const QString name = nameCell->text();
        const QStandardItem* kindCell = model->item(row, KindColumn);
        const QString kind = kindCell ? kindCell->text() : QString();
        const QString colour = value->text();
        connect(button, &QPushButton::clicked, this,
            [this, name, kind, colour, plotId, axisId, channelId] {
                chooseColour(name, kind, colour, plotId, axisId, channelId);
            });
        mTable->setIndexWidget(value->index(), button);
    }

    mTable->resizeColumnToContents(NameColumn);
    mTable->resizeRowsToContents();
    for (const char* name : { "ID", "PlotID", "AxisID" }) {
        const int row = rowOf(model, QString::fromLatin1(name));
        if (row >= 0)
            mTable->hideRow(row);
    }
}

void PropertyPanel::modelUpdated()
{
    const QScopedValueRollback<bool> writing(mWriting, true);
    scaleMinMax(mModel);
    if (QStandardItem* colour = valueOf(mModel, QStringLiteral("Color")))
        showSwatch(colour);
    mTable->resizeColumnToContents(NameColumn);
    mTable->resizeRowsToContents();
}

void PropertyPanel::setValue(const QString& name, const QString& value)
{
    const QScopedValueRollback<bool> writing(mWriting, true);
    if (QStandardItem* cell = valueOf(mModel, name)) {
        cell->setText(value);
        cell->setEditable(false);
    }
    mTable->viewport()->update();
}

void PropertyPanel::itemChanged(QStandardItem* item)
{
    if (mWriting || !item || item->model() != mModel)
        return;
    const int row = item->row();
    const QStandardItem* nameCell = mModel->item(row, NameColumn);
    if (!nameCell || nameCell->text() == QLatin1String("Data"))
        return;
    const QStandardItem* value = mModel->item(row, ValueColumn);
    const QStandardItem* kind = mModel->item(row, KindColumn);
    const QStandardItem* reference = mModel->item(row, ReferenceColumn);
    if (!value || !kind || !reference)
        return;
    const QString name = nameCell->text();
    QString newValue = value->text();
    if (value->isCheckable())
        newValue = QLatin1String(value->checkState() == Qt::Checked ? "true" : "false");
    // A check box always goes on: ticking it leaves its text as it was.
    if (newValue == reference->text() && !isCheckRow(name))
        return;
    const int channelId = idOf(QStringLiteral("ID"));
    const int plotId = idOf(QStringLiteral("PlotID"));
    const int axisId = idOf(QStringLiteral("AxisID"));
    const QString kindText = kind->text();
    // The controller refills the table: item and its row are gone afterwards.
    const QScopedValueRollback<bool> writing(mWriting, true);
    emit attributeEdited(plotId, axisId, channelId, kindText, name, newValue);
}

void PropertyPanel::chooseColour(const QString& name, const QString& kind, const QString& value,
    int plotId, int axisId, int channelId)
{
    if (plotId == -1)
        return;
    const QColor initial(value);
    for (int i = 0; i < int(std::size(sPlotPalette)); ++i)
        QColorDialog::setCustomColor(i, sPlotPalette[i]);
    const QColor chosen = Dialogs::get().color(window(), initial);
    if (!chosen.isValid() || chosen == initial)
        return;
    emit attributeEdited(plotId, axisId, channelId, kind, name, chosen.name());
}

void PropertyPanel::commitFormula()
{
    // The controller's refill replaces the editor: only this pointer tells whether it lives.
    const QPointer<FunctionEdit> editor = mEditor;
    if (!editor)
        return;
    QString formula = editor->toPlainText();
    if (!formula.contains(QLatin1Char('\n')))
        return;
    formula.remove(QLatin1Char('\n'));
    editor->setPlainText(formula);

    const QStandardItem* source = valueOf(mModel, QStringLiteral("Source"));
    if (!source)
        source = mModel->item(0, ValueColumn);
    const QStandardItem* id = valueOf(mModel, QStringLiteral("ID"));
    if (!id)
        id = mModel->item(2, ValueColumn);
    if (!source || !id)
        return;
    const QString sourceName = source->text();
    const int channelId = id->text().toInt(nullptr, 10);
    emit formulaEdited(sourceName, channelId, formula);
}

void PropertyPanel::commitPendingFormula()
{
    const int row = rowOf(mModel, QStringLiteral("Function"));
    if (row < 0 || !mEditor)
        return;
    if (mTable->indexWidget(mModel->index(row, ValueColumn)) != mEditor.data())
        return;
    const QStandardItem* reference = mModel->item(row, ReferenceColumn);
    const QString referenceText = reference ? reference->text() : QString();
    // A text the editor has committed already (its own reference) went to the controller once.
    if (mEditor->toPlainText() == referenceText || !mEditor->hasChanged())
        return;
    mEditor->setPlainText(mEditor->toPlainText() + QLatin1Char('\n'));
    commitFormula();
}


void PropertyPanel::showRows(const QList<Row>& rows)
{
    mModel->clear();
    mModel->setColumnCount(2);
    for (const Row& row : rows) {
        auto* name = new QStandardItem(row.name);
        name->setEditable(false);
        auto* value = new QStandardItem(row.value);
        value->setEditable(false);
        mModel->appendRow({ name, value, new QStandardItem(row.kind) });
    }
    modelChanged();
}
