#pragma once

#include <QDialog>

#include <list>

class DBCReaderLib;
class Dialog_DBC_TreeModel;
class Ui_Dialog_DBC;

// The modal choice of the messages and signals to decode: one tree of the loaded DBC files, their
// messages and signals with "Enabled" boxes. A message identifier enabled more than once is
// highlighted and blocks OK. OK deletes every disabled signal, message and file content from the
// DBC databases themselves. The caller runs SetDbcData, exec(), then bDoConversion().
class Dialog_DBC : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog_DBC(QWidget* parent = nullptr);
    ~Dialog_DBC() override;

    void SetDbcData(std::list<DBCReaderLib*>* dbcs);
    bool bDoConversion() const;
    Dialog_DBC_TreeModel* model() const;

    // Marks the duplicated enabled identifiers; OK is enabled exactly when there is none.
    void ValidateDbcData();
    // Deletes what is disabled from the databases.
    void DoSelection();

public slots:
    void Convert();
    void Cancel();

private:
    bool m_bDoConversion = false;
    Ui_Dialog_DBC* ui;
    std::list<DBCReaderLib*>* m_poDbcs = nullptr;
    Dialog_DBC_TreeModel* m_poModel = nullptr;
};
