/*
 * Wraps a QTableView around the cursor model. setModel attaches the model and creates the
 * IODelegate. modelChanged must follow each refill of the rows to restore the headers, the
 * delegate on column 1, the hidden column 0 and the column sizes. selectedText turns the current
 * selection into tab- and newline-separated text.
 */
#include "CursorPanel.h"

#include "IODelegate.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

CursorPanel::CursorPanel(const QPalette& tablePalette, QWidget* parent)
    : QWidget(parent)
{
    mTable = new QTableView(this);
    mTable->setPalette(tablePalette);
    mTable->verticalHeader()->hide();
    mTable->setMouseTracking(true);
    mTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    mTable->horizontalHeader()->setStretchLastSection(false);
    // Column 0 is hidden before any model is set. modelChanged hides it again after every refill.
    mTable->hideColumn(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTable);
}

CursorPanel::~CursorPanel() = default;

void CursorPanel::setModel(QStandardItemModel* model)
{
    mModel = model;
    // The delegate is made here but put on column 1 only by modelChanged.
    mIODelegate = std::make_unique<IODelegate>();
    mTable->setModel(mModel);
    mTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column = 2; column <= 4; ++column)
        mTable->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
}

void CursorPanel::modelChanged()
{
    // An empty model keeps the headers and sizes it already had.
    if (mModel->rowCount() == 0)
        return;
    const char* const headers[] = { "I/O", "Cursor1", "Cursor2", "Difference" };
    // headers[column - 1] maps column 1 to I/O, 2 to Cursor1, 3 to Cursor2 and 4 to Difference.
    for (int column = 1; column <= 4; ++column)
        mModel->setHeaderData(
            column, Qt::Horizontal, QString::fromLatin1(headers[column - 1]), Qt::EditRole);
    mTable->hideColumn(0);
    mTable->setItemDelegateForColumn(1, mIODelegate.get());
    QHeaderView* header = mTable->horizontalHeader();
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setMinimumSectionSize(100);
    for (int column = 2; column <= 4; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        // Columns 2 to 4 stay fixed at their contents' width, and column 1 takes the remaining
        // width, at least 100 pixels.
        mTable->resizeColumnToContents(column);
    }
}

bool CursorPanel::hasSelection() const
{
    const QItemSelectionModel* selection = mTable->selectionModel();
    return selection && selection->hasSelection();
}

QString CursorPanel::selectedText() const
{
    if (!hasSelection())
        return QString();
    const QModelIndexList indexes = mTable->selectionModel()->selectedIndexes();
    const QChar decimalPoint = QLocale::system().decimalPoint();
    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        const QModelIndex& index = indexes[i];
        QString cell = mModel->data(index, Qt::DisplayRole).toString();
        // The value columns: digit groups joined, the decimal point of the user's locale. The
        // row kind and the channel's name are copied as shown.
        if (index.column() >= 2) {
            // Example: with a locale using a comma, the cell "1 234.5" becomes "1234,5".
            cell.remove(QLatin1Char(' '));
            cell.replace(QLatin1Char('.'), decimalPoint);
        }
        text += cell;
        // The separator depends on the next index's row: a tab for the same row, a line feed for a
        // new one, and nothing after the last cell.
        if (i + 1 < indexes.size())
            text += indexes[i + 1].row() == index.row() ? QLatin1Char('\t') : QLatin1Char('\n');
    }
    return text;
}
