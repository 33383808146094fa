#pragma once
// "数据维护": backups made now or each day, the restore of a backup, and the check of every
// balance row against its movements with the rebuild of the rows that drifted. On a server
// the backups are pg_dump's archives and the restore is left to the server's own tools.
#include "QueryTableModel.h"
#include "SqlQuery.h"

#include <QDialog>
#include <vector>

class DataGrid;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;

class TFrmMaintain : public QDialog {
    Q_OBJECT
public:
    // backupFolder: where the automatic backups are kept.
    TFrmMaintain(QWidget* owner, const QString& backupFolder);

    static std::vector<GridColumn> BackupColumns();
    // The server's backup list: pg_dump archives, whose content is not read.
    static std::vector<GridColumn> ServerBackupColumns();
    static std::vector<GridColumn> CheckColumns();

    // Lists the automatic backups; runs when the window is shown.
    void FormShow();
    // "数据备份"
    void BtnBackupClick();
    void BtnBackupRefClick();
    void BtnBackupExportClick();
    // Shows the folder of the database, log and backups in the desktop's file manager.
    void BtnOpenFolderClick();
    // "数据恢复"
    void BtnRestoreClick();
    void BtnRestoreFileClick();
    // "库存核对"
    void BtnCheckClick();
    void BtnRebuildClick();
    void BtnCheckExportClick();
    void BtnCloseClick();

    QToolBar* ToolBar;
    QToolButton* BtnClose;
    QTabWidget* PageControl;
    QWidget* TabSheet_Backup;
    QWidget* TabSheet_Restore;
    QWidget* TabSheet_Check;
    QPushButton* BtnBackup;
    QPushButton* BtnBackupRef;
    QPushButton* BtnBackupExport;
    QPushButton* BtnOpenFolder;
    QLabel* LbBackupFolder;
    DataGrid* DBGridEh_Backup;
    QPushButton* BtnRestore;
    QPushButton* BtnRestoreFile;
    DataGrid* DBGridEh_Restore;
    // On a server, in place of the restore's list and buttons: how to restore there.
    QLabel* LbServerRestore;
    QPushButton* BtnCheck;
    QPushButton* BtnRebuild;
    QPushButton* BtnCheckExport;
    QLabel* LbCheckResult;
    DataGrid* DBGridEh_Check;
    // Shown while a backup, a test or a restore runs on its worker thread.
    QWidget* PnlProgress;
    QLabel* LbProgress;
    QPushButton* BtnCancel;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class TWindowTask;
    void setBusy(const QString& what);
    void restoreFrom(const QString& file);
    // Rows of the check list that a rebuild would write.
    int repairableRows() const;
    void showCheckResult(int differences);
    void listServerBackups();

    QString m_backupFolder;
    TQuery* m_differences = nullptr; // the check's list (temp.KCHD), the window's own
    bool m_onServer = false; // the data module works on a server's database
    TWindowTask* m_task = nullptr; // the step running now
    // The backup list is made of rows of its own: it describes files, not the stock
    // database, so its query stands on a connection that is never opened.
    TConnection m_listDb;
    TQuery m_backupList{m_listDb};
};
