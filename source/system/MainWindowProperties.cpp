// The property and cursor tables as the window wires them. The controller owns their rows; the
// property panel turns them into editors and reports the user's edits, which go back to the
// controller each as one call. A left click on an IO in the IO tree shows that IO's attributes
// in the same table.

#include "MainWindow.h"

#include "Attribute.h"
#include "Controller.h"
#include "CursorPanel.h"
#include "Datasource.h"
#include "FunctionEdit.h"
#include "IOTreePanel.h"
#include "MyIO.h"
#include "PropertyPanel.h"

#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

// Runs once to connect the property panel to the controller's table signals. Attribute edits go
// straight to the controller. Formula edits pass through a lambda instead, so that a
// std::exception from channelChanged is shown as a Python Error rather than leaving the signal.
void MainWindow::connectPropertyTables()
{
    mPropWindow->setModel(mTableModel);
    connect(mController, &Controller::tableModelClear, this, &MainWindow::tableModelClear);
    connect(mController, &Controller::tableModelChanged, this, &MainWindow::tableModelChanged);
    connect(mController, &Controller::tableDataChanged, this, &MainWindow::tableDataChanged);
    connect(mController, &Controller::tableModelUpdated, this, &MainWindow::tableModelUpdated);
    connect(mController, &Controller::cursorModelChanged, this, &MainWindow::cursorModelChanged);
    connect(mPropWindow, &PropertyPanel::pressed, this, &MainWindow::tablePressed);
    connect(mPropWindow, &PropertyPanel::attributeEdited, mController, &Controller::attributeChanged);
    connect(mPropWindow, &PropertyPanel::formulaEdited, mController,
        [this](const QString& sourceName, int channelId, const QString& formula) {
            try {
                mController->channelChanged(sourceName, channelId, formula);
            } catch (const std::exception& error) {
                on_ErrorMessage(QStringLiteral("Python Error"), QString::fromUtf8(error.what()));
            }
        });
    connect(mPropWindow, &PropertyPanel::formulaMenuRequested, this,
        &MainWindow::showContextChannelEditor);
}

void MainWindow::tableModelChanged()
{
    mPropWindow->modelChanged();
}

void MainWindow::tableModelUpdated()
{
    mPropWindow->modelUpdated();
}

void MainWindow::tableDataChanged(const QString& name, const QString& value)
{
    mPropWindow->setValue(name, value);
}

void MainWindow::tableItemChanged(QStandardItem* item)
{
    mPropWindow->itemChanged(item);
}

void MainWindow::colorClicked(const QString& name, const QString& kind, const QString& value,
    int plotId, int axisId, int channelId)
{
    mPropWindow->chooseColour(name, kind, value, plotId, axisId, channelId);
}

void MainWindow::tableFunctionChanged()
{
    mPropWindow->commitFormula();
}

// This runs when the controller clears the table, and showIOAttributes calls it before filling the
// table with other rows.
void MainWindow::tableModelClear()
{
    mPropWindow->commitPendingFormula();
}

// Only a right-button press acts here, and only while the table shows an "ID" row. That row's id
// opens the channel's context menu, and left presses do nothing.
void MainWindow::tablePressed(const QModelIndex&)
{
    if (!inputState().buttons.testFlag(Qt::RightButton))
        return;
    if (!mPropWindow->hasRow(QStringLiteral("ID")))
        return;
    mController->showContextChannel(mPropWindow->idOf(QStringLiteral("ID")));
}

void MainWindow::cursorModelChanged()
{
    mCursorWindow->modelChanged();
}

// Returns false when the index has no item or the item's weak reference to its IO has expired.
// Otherwise it clears the table, shows the IO's attributes followed by its source's, and returns
// true.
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
    // Each attribute is owned by its unique_ptr and deleted when the vector goes out of scope at
    // return. The kind text labels the row as belonging to the IO or to its source.
    struct Attribute
    {
        std::unique_ptr<BaseAttribute> attribute;
        const char* kind;
    };
    std::vector<Attribute> attributes;
    for (BaseAttribute* attribute : io->getAttributes())
        attributes.push_back({ std::unique_ptr<BaseAttribute>(attribute), "IO" });
    // A cross-cast: the file sources do not declare the plug-in interface qobject_cast asks for.
    if (auto* source = dynamic_cast<DataSource*>(io->getSource())) {
        for (BaseAttribute* attribute : source->getAttributes())
            attributes.push_back({ std::unique_ptr<BaseAttribute>(attribute), "Source" });
    }
    // The sort is descending by order number, and stable, so ties keep IO before Source and their
    // listed order. For example, IO a(1), IO b(3) and Source c(3) become b, c, a.
    std::stable_sort(attributes.begin(), attributes.end(), [](const Attribute& a, const Attribute& b) {
        return a.attribute->getOrderNum() > b.attribute->getOrderNum();
    });
    // Each row carries the attribute's name, its value as the controller formats it, and its kind.
    QList<PropertyPanel::Row> rows;
    for (const Attribute& entry : attributes) {
        rows.append({ entry.attribute->getName(),
            Controller::attributeText(entry.attribute->getValue()), QString::fromLatin1(entry.kind) });
    }
    mPropWindow->showRows(rows);
    return true;
}
