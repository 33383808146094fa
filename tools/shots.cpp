// Developer tool: renders the windows offscreen to PNG files, to look at them without a
// desktop.   shots DATABASE OUTDIR   (DATABASE "server:CONN" for a server's database)
#include "DataGrid.h"
#include "SettingsStore.h"
#include "Startup.h"
#include "UDM.h"
#include "UFrmImportPreview.h"
#include "UFrmKCPD.h"
#include "UFrmStockTake.h"
#include "UFrmTransfer.h"
#include "UDM_ImportPlan.h"
#include "UDM_Maintenance.h"
#include "UFrmMaintain.h"
#include "UFrmReports.h"
#include "UFrmStockBase.h"
#include "UFrmStockBaseAU.h"
#include "UFrmStockLimits.h"
#include "UFrmStockWarnings.h"
#include "UFrmMaterialPlanAU.h"
#include "UFrmMaterialPlans.h"
#include "UFrmOperationLog.h"
#include "UFrmUpPwd.h"
#include "UFrmUserAU.h"
#include "UFrmUsers.h"
#include "UFrmParties.h"
#include "UFrmPartyAU.h"
#include "UFrmDocument.h"
#include "UPrjExport.h"
#include "UPrjExportAU.h"
#include "UPrjStorage.h"
#include "UPrjStorageAU.h"
#include "UProject.h"
#include "UProjectAU.h"
#include "ULogin.h"
#include "UFrmServerSettings.h"
#include "UMain.h"
#include "UPublic.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // The offscreen platform is used unless the caller set one, so the tool runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is built, because its constructor removes the Qt options it
    // recognises from argc and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: shots DATABASE|server:CONN OUTDIR\n");
        return 2;
    }
    // Fonts, translations and program identity are installed before any window is created.
    InstallChineseFonts();
    InstallChineseTranslations();
    InstallProgramIdentity();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // Holds the settings file, the log and the maintenance backups; the directory is removed when
    // main returns.
    QTemporaryDir tmp;
    const QString target = QString::fromLocal8Bit(argv[1]);
    // Drops the 7-character "server:" prefix; a plain argument leaves `server` empty and is used
    // as a database path.
    const QString server = target.startsWith(QLatin1String("server:")) ? target.mid(7) : QString();
    auto made = server.isEmpty()
                    ? std::make_unique<TDMProject>(target, tmp.path() + QStringLiteral("/"))
                    : std::make_unique<TDMProject>(TServerConnection{server},
                                                   tmp.path() + QStringLiteral("/"));
    TDMProject& dm = *made;
    // Set before any window is built. `made` is declared before every window, so it is destroyed
    // after all of them.
    DMProject = &dm;
    // The settings file lives in the temporary directory, so the user's own settings are never
    // read or changed.
    TSettingsStore settings(tmp.filePath(QStringLiteral("s.ini")));

    ApplyRunFormats();
    TFrmMain main(settings, tmp.filePath(QStringLiteral("Log")));
    main.LoadCurrentProject();
    // As after the login: the overview with its rows outside their limits marked.
    main.BtnRefClick();
    main.show();
    // Processing events lets pending layout and painting finish, so grab captures a drawn window.
    app.processEvents();
    main.grab().save(out + QStringLiteral("/main.png"));

    // The login callback does nothing; the window is only shown and captured.
    TFrmLogin login(settings, [] {});
    login.show();
    app.processEvents();
    login.grab().save(out + QStringLiteral("/login.png"));
    login.hide();

    // The login's 连接设置 with a typical connection string typed in.
    TFrmServerSettings serverSettings(settings, &login);
    serverSettings.edtConn->setText(
        QStringLiteral("host=192.168.1.20 port=5432 dbname=tallyvane user=zhangsan"));
    serverSettings.show();
    app.processEvents();
    serverSettings.grab().save(out + QStringLiteral("/server_settings.png"));
    serverSettings.hide();

    TFrmUpPwd pwd(&main);
    pwd.show();
    app.processEvents();
    pwd.grab().save(out + QStringLiteral("/uppwd.png"));

    // Each list window with its list loaded (showing it runs its FormShow).
    const auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        app.processEvents();
        w.grab().save(out + QStringLiteral("/") + QString::fromLatin1(name) +
                      QStringLiteral(".png"));
        w.hide();
    };
    {
        // Each window lives in its own block, so it is destroyed before the next one is built.
        TFrmProject w(&main);
        shoot(w, "projects");
    }
    {
        TFrmUsers w(&main);
        shoot(w, "users");
    }
    {
        TFrmUserAU w(&main, QString(), TRole::Storekeeper);
        shoot(w, "user_editor");
    }
    {
        TFrmOperationLog w(&main);
        shoot(w, "operation_log");
    }
    {
        TFrmPrjAU w(&main);
        // Put into edit mode for CurrentProjectNo before the capture.
        w.setEditMode(CurrentProjectNo);
        shoot(w, "project_editor");
    }
    {
        TFrmKCPD w(&main);
        shoot(w, "stock_count");
        // The extra tabs are captured only when PageControl is set; each tab switch is followed by
        // a fresh capture.
        if (QTabWidget* tabs = w.PageControl) {
            tabs->setCurrentWidget(w.StockTake);
            shoot(w, "stock_take");
            tabs->setCurrentWidget(w.StockHistory);
            shoot(w, "stock_take_history");
        }
    }
    {
        TFrmTransfer w(&main);
        shoot(w, "transfer");
    }
    {
        // One row of every fate, as a workbook would give them.
        TImportPlan plan;
        const TImportFate fates[] = {TImportFate::Add, TImportFate::InCatalogue, TImportFate::DuplicateInFile,
                                     TImportFate::MissingModel, TImportFate::MissingUnit, TImportFate::Footer,
                                     TImportFate::NotRead};
        // Rows are numbered 2 to 8, one per fate. Row 3, for example, gets the name "镀锌钢管3" and
        // the model "DN15"; the MissingUnit row gets an empty unit.
        int row = 2;
        for (TImportFate fate : fates) {
            plan.rows.push_back({row, QStringLiteral("镀锌钢管%1").arg(row), QStringLiteral("DN%1").arg(row * 5),
                                 fate == TImportFate::MissingUnit ? QString() : QStringLiteral("根"),
                                 QStringLiteral("备注%1").arg(row), fate});
            ++row;
        }
        // Only the single Add row counts as added; the other six are counted as skipped.
        plan.toAdd = 1;
        plan.skipped = int(plan.rows.size()) - 1;
        TFrmImportPreview w(plan, QStringLiteral("/home/user/物品清单.xlsx"), &main);
        shoot(w, "import_preview");
    }
    {
        TFrmStockBase w(&main);
        shoot(w, "catalogue");
    }
    {
        TFrmStockBaseAU w(&main);
        shoot(w, "catalogue_editor");
        // Switches to the second tab for a second capture of the same window.
        w.PageControl->setCurrentWidget(w.TabSheet2);
        shoot(w, "catalogue_import");
    }
    {
        TFrmPrjStorage w(&main);
        shoot(w, "storage_in");
    }
    {
        TFrmPrjStorageAU w(&main);
        shoot(w, "storage_in_editor");
        // The last name and its first model chosen, as a user would: where several items share them,
        // the unit is a choice; a refused paste shows its hint.
        if (w.CbbWPMC->count() > 0) {
            const int last = w.CbbWPMC->count() - 1;
            w.CbbWPMC->setCurrentIndex(last);
            // Emitted by hand because setCurrentIndex alone does not emit activated. The window's
            // reaction to a user's choice therefore runs as if the item had been picked.
            emit w.CbbWPMC->activated(last);
            if (w.CbbGGXH->count() > 0) {
                w.CbbGGXH->setCurrentIndex(0);
                emit w.CbbGGXH->activated(0);
            }
            // The hint is shown directly, without an actual paste.
            w.LbSLHint->show();
            shoot(w, "storage_in_editor_item");
        }
    }
    {
        TFrmPrjExport w(&main);
        shoot(w, "export_out");
    }
    {
        TFrmPrjExportAU w(&main);
        shoot(w, "export_out_editor");
    }
    {
        TFrmReports w(&main);
        shoot(w, "reports_ledger");
        w.PageControl->setCurrentWidget(w.TabSheet_SFC);
        shoot(w, "reports_summary");
    }
    {
        const QString backups = tmp.filePath(QStringLiteral("Backup"));
        // Only a server database gets a backup first, so the restore tab has an entry to list. The
        // backup file is named from the current time.
        if (!server.isEmpty() && QDir().mkpath(backups)) // an archive for the list
            dm.Backup_Database(QDir(backups).filePath(
                Maintenance::ServerBackupName(QDateTime::currentDateTime())));
        TFrmMaintain w(&main, backups);
        shoot(w, "maintenance");
        w.PageControl->setCurrentWidget(w.TabSheet_Restore);
        shoot(w, "maintenance_restore");
        w.PageControl->setCurrentWidget(w.TabSheet_Check);
        // Runs the check before capturing, so the shot shows its result.
        w.BtnCheck->click();
        shoot(w, "maintenance_check");
    }
    {
        TFrmStockWarnings w(&main);
        shoot(w, "stock_warnings");
    }
    {
        TFrmStockLimits w(&main, {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("螺纹钢"));
        shoot(w, "stock_limits");
    }
    {
        TFrmParties w(TPartyKind::Supplier, &main);
        shoot(w, "suppliers");
    }
    {
        TFrmParties w(TPartyKind::Team, &main);
        shoot(w, "teams");
    }
    {
        TFrmPartyAU w(&main, TPartyKind::Supplier, {});
        shoot(w, "supplier_editor");
    }
    {
        TFrmDocument w(TDocumentKind::Receipt, &main);
        shoot(w, "receipt_document");
    }
    {
        TFrmDocument w(TDocumentKind::Issue, &main);
        shoot(w, "issue_document");
    }
    {
        TFrmMaterialPlans w(&main);
        shoot(w, "material_plans");
    }
    {
        TFrmMaterialPlanAU w(&main, QStringLiteral("1"), QStringLiteral("120"), QStringLiteral("2"), QString());
        shoot(w, "material_plan_editor");
    }
    // All windows have already been destroyed at the ends of their blocks; the rest go as main
    // returns, the data module last.
    return 0;
}
