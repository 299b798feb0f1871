/*
 * Dialog_DBC holds a tree model built over the caller's list of DBC readers, so the user can pick
 * which messages and signals to keep. SetDbcData builds a fresh model and connects its dataChanged
 * signal to ValidateDbcData. ValidateDbcData counts the enabled message items per identifier
 * across all files, marks the repeated ones and switches OK off while any repeat remains. Convert
 * first deletes every disabled entry from the readers, then sets the flag and closes the dialog;
 * Cancel closes it with the flag cleared.
 */
#include "Dialog_DBC.h"

#include "ui_Dialog_DBC.h"

#include "DBCReaderLib.h"
#include "Dialog_DBC_TreeModel.h"
#include "Dialog_DBC_TreeModel_TreeItem.h"

#include <QDebug>
#include <QPushButton>

#include <functional>
#include <map>
#include <vector>

using Item = Dialog_DBC_TreeModel_TreeItem;

Dialog_DBC::Dialog_DBC(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_Dialog_DBC)
{
    ui->setupUi(this);
    m_bDoConversion = false;
}

Dialog_DBC::~Dialog_DBC()
{
    delete ui;
}

bool Dialog_DBC::bDoConversion() const
{
    return m_bDoConversion;
}

Dialog_DBC_TreeModel* Dialog_DBC::model() const
{
    return m_poModel;
}

void Dialog_DBC::SetDbcData(std::list<DBCReaderLib*>* dbcs)
{
    // Reset so that a Convert from an earlier run does not carry over to this one.
    m_bDoConversion = false;
    m_poDbcs = dbcs;
    Dialog_DBC_TreeModel* old = m_poModel;
    // The model mirrors the readers' current content, so once DoSelection has deleted entries, a
    // later call shows only what is left.
    m_poModel = new Dialog_DBC_TreeModel(dbcs, this);
    ui->view_TreeView->setModel(m_poModel);
    // Only once the view holds the new model may the old one go.
    delete old;
    ui->view_TreeView->expandAll();
    ui->view_TreeView->resizeColumnToContents(0);
    // Column 0 is sized while every level is expanded, so the deepest names (the signals) fit;
    // after that only the files' messages are shown.
    ui->view_TreeView->collapseAll();
    ui->view_TreeView->expandToDepth(0);
    ValidateDbcData();
    // The old model, and its connection with it, was deleted above, so each model is connected
    // exactly once.
    connect(m_poModel, &QAbstractItemModel::dataChanged, this, &Dialog_DBC::ValidateDbcData);
}

void Dialog_DBC::ValidateDbcData()
{
    if (!m_poModel)
        return;
    Item* root = m_poModel->root();
    // Counts enabled message items per identifier. For example, two files that both enable 0x100
    // give a count of 2 for 0x100: both rows are marked and OK is disabled. Unchecking one of them
    // brings the count to 1 and enables OK again.
    std::map<unsigned, int> enabled;
    for (int f = 0; f < root->childCount(); ++f) {
        Item* file = root->child(f);
        for (int m = 0; m < file->childCount(); ++m) {
            Item* message = file->child(m);
            // Every message is marked unique first, so marks from an earlier pass clear once the
            // duplicates are gone.
            message->setUnique(true);
            if (message->data(1).toBool())
                ++enabled[message->getMessage()];
        }
    }
    bool duplicates = false;
    for (const auto& entry : enabled) {
        if (entry.second <= 1)
            continue;
        duplicates = true;
        qInfo() << "Duplicate DBC message detected.";
        qInfo().noquote() << QStringLiteral("ID: 0x%1").arg(entry.first, 0, 16);
        qInfo() << " Count: " << entry.second;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!duplicates);
    if (duplicates) {
        for (int f = 0; f < root->childCount(); ++f) {
            Item* file = root->child(f);
            for (int m = 0; m < file->childCount(); ++m) {
                Item* message = file->child(m);
                const auto found = enabled.find(message->getMessage());
                // The lookup goes by identifier only, so a disabled message that shares a
                // duplicated identifier is marked as well.
                message->setUnique(found == enabled.end() || found->second <= 1);
            }
        }
    }
    // dataChanged covered only the clicked index, so the view is laid out again to repaint every
    // row whose mark changed.
    ui->view_TreeView->doItemsLayout();
}

void Dialog_DBC::DoSelection()
{
    if (!m_poModel)
        return;
    // The children of a disabled item are still visited.
    std::function<void(Item*)> visit = [&](Item* item) {
        if (!item->data(1).toBool()) {
            const QString text = item->data(0).toString();
            switch (item->eGetType()) {
            case Item::eSignal:
                qInfo() << "Disable signal" << text;
                // A signal is addressed by its message identifier and its name.
                item->getDBC()->deleteSignal(item->getMessage(), item->getSignal());
                break;
            case Item::eMessage:
                qInfo() << "Disable message" << text;
                item->getDBC()->deleteMessage(item->getMessage());
                break;
            case Item::eDbcFile: {
                qInfo() << "Disable DBC --> Disable all messages" << text;
                // The identifiers first: deleting changes the map being walked.
                std::vector<unsigned> ids;
                for (const auto& entry : item->getDBC()->oGetMessages())
                    ids.push_back(entry.first);
                for (unsigned id : ids) {
                    qInfo() << "    Disable message" << id;
                    item->getDBC()->deleteMessage(id);
                }
                break;
            }
            case Item::eRoot:
                break;
            }
        }
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    Item* root = m_poModel->root();
    for (int f = 0; f < root->childCount(); ++f)
        visit(root->child(f));
}

void Dialog_DBC::Convert()
{
    // The deletion happens only on Convert; Cancel leaves the databases untouched.
    DoSelection();
    m_bDoConversion = true;
    close();
}

void Dialog_DBC::Cancel()
{
    m_bDoConversion = false;
    close();
}
