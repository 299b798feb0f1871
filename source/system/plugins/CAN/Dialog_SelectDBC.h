#pragma once

#include <QDialog>
#include <QStringList>

class QListWidgetItem;
class QSettings;
class Ui_Dialog_SelectDBC;

// The modal list of DBC files a CAN trace is decoded with. The list stays between uses; the
// caller runs exec(), then asks bDoConversion() and, when it is true, ostrGetDbcFileNames().
// Closing by Escape or the title bar leaves the answer of the use before.
class Dialog_SelectDBC : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog_SelectDBC(QWidget* parent = nullptr);
    ~Dialog_SelectDBC() override;

    bool bDoConversion() const;
    QStringList ostrGetDbcFileNames() const;
    // The trace the DBC files are chosen for: "Add..." proposes its DBC file. Without one (empty),
    // the last file opened in the main window's file dialogs ("path" of the settings) stands in.
    void SetTraceFileName(const QString& path);

    // The file the open-files dialog starts at for the last opened file path (empty: the
    // first documents folder): the same name with the suffix "dbc".
    static QString strProposeDbcPath(const QString& path);

public slots:
    void SelectDbcFile();
    void DeleteItem();
    void SelectConvert();
    void CancelSelection();
    void currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);

private:
    void FillList();

    bool m_bDoConversion = false;
    Ui_Dialog_SelectDBC* ui;
    QStringList m_oFileNames;
    QString m_strTraceFileName;
    QSettings* m_poSettings;
};
