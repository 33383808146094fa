// The maintenance operations that run on the program's own connection: the balance check and
// its rebuild, a backup on demand and the restore of a backup.
#include "UDM.h"

#include "UDMAttempt.h"
#include "UDM_Maintenance.h"
#include "uProgLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// More detail lines than this would bury the run log after a large repair.
constexpr int kMaxLoggedChanges = 1000;

QString numberText(double value) { return QString::number(value, 'g', 15); }

QString describeChange(const Maintenance::TBalanceDifference& d) {
    const auto was = [&](double stored) {
        return d.hasRow ? numberText(stored) : QStringLiteral("无");
    };
    return QStringLiteral("合同编号 %1，物品编号 %2：库存量 %3→%4，总入库量 %5→%6，总出库量 %7→%8")
        .arg(d.projectNo, QString::number(d.itemNo), was(d.storedStock), d.stock.toString(),
             was(d.storedIn), d.in.toString(), was(d.storedOut), d.out.toString());
}

bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Every grid lets go of its rows before the file under them changes.
void closeAllLists(TDMProject& dm) {
    for (TQuery* list : {&dm.ASQLite3Query_KCZL, &dm.ASQLite3Query_JCK, &dm.ASQLite3Query_XMGL,
                         &dm.ASQLite3Query_RK, &dm.ASQLite3Query_CK, &dm.ASQLite3Query_PD,
                         &dm.ASQLite3Query_JCKPL, &dm.ASQLite3Query_KCHD})
        list->Close();
}

} // namespace

QString TDMProject::DatabaseFileName() const {
    if (!ASQLite3DB.handle())
        return QString();
    const char* name = sqlite3_db_filename(ASQLite3DB.handle(), "main");
    return name ? QString::fromUtf8(name) : QString();
}

std::optional<int> TDMProject::Check_KCHD() {
    int count = 0;
    bool inTransaction = false;
    const auto failure = attempt([&] {
        ASQLite3Query_KCHD.Close();
        // One read of all tables, and the list written in one go.
        BeginTrans();
        inTransaction = true;
        const auto differences = Maintenance::CheckBalances(ASQLite3DB.handle());
        Maintenance::ListDifferences(ASQLite3DB.handle(), differences);
        Commit();
        inTransaction = false;
        count = int(differences.size());
        ASQLite3Query_KCHD.setSQL(QStringLiteral(
            "select K.*, B.SBMC, B.SBGG from temp.KCHD K left join StockBase B "
            "on B.SBXH = K.SLJCKXH order by K.HDXH"));
        ASQLite3Query_KCHD.Open();
    });
    if (failure) {
        if (inTransaction)
            Rollback();
        ReportFailure(QStringLiteral("Check_KCHD"), QStringLiteral("库存核对失败！"), *failure);
        return std::nullopt;
    }
    return count;
}

QString TDMProject::Rebuild_KCHD(int* changed) {
    std::vector<Maintenance::TBalanceDifference> differences;
    ASQLite3Query_KCHD.Close();
    ASQLite3Query_KCZL.Close();
    const QString error =
        InTransaction(QStringLiteral("Rebuild_KCHD"), QStringLiteral("重算库存失败！"), [&] {
            // Found again inside the transaction: what is written is what the movements say now.
            differences = Maintenance::CheckBalances(ASQLite3DB.handle(), true);
            Maintenance::ApplyRebuild(ASQLite3DB.handle(), differences);
        });
    if (!error.isEmpty())
        return error;
    std::vector<Maintenance::TBalanceDifference> repaired;
    for (const auto& d : differences)
        if (d.repairable())
            repaired.push_back(d);
    if (changed)
        *changed = int(repaired.size());
    if (LogFile) {
        const QString source = QStringLiteral("TDMProject.Rebuild_KCHD");
        for (size_t i = 0; i < repaired.size() && i < size_t(kMaxLoggedChanges); ++i)
            LogFile->AddLog(3, source, QStringLiteral("重算库存：") + describeChange(repaired[i]));
        LogFile->AddLog(3, source,
                        QStringLiteral("重算库存完成，共修改 %1 条库存记录").arg(repaired.size()));
    }
    Check_KCHD();
    return QString();
}

QString TDMProject::Backup_Database(const QString& fileName) {
    QString error;
    if (sameFile(fileName, DatabaseFileName()))
        error = QStringLiteral("不能备份到正在使用的数据库文件本身");
    else
        error = Maintenance::CopyDatabase(ASQLite3DB.handle(), fileName);
    if (!error.isEmpty())
        ReportFailure(QStringLiteral("Backup_Database"), QStringLiteral("数据备份失败！"), error);
    return error;
}

QString TDMProject::ReopenDatabase() {
    const QString file = DatabaseFileName();
    closeAllLists(*this);
    ASQLite3DB.close();
    const auto failure = attempt([&] { openConnection(file); });
    DbConnected = !failure;
    if (failure) {
        ReportFailure(QStringLiteral("ReopenDatabase"), QStringLiteral("数据库连接失败，请联系开发人员！"),
                      *failure);
        return *failure;
    }
    return QString();
}

QString TDMProject::Restore_Database(const QString& candidate, const QString& backupFolder,
                                     QString* safetyCopy) {
    const QString operation = QStringLiteral("Restore_Database");
    const QString fixed = QStringLiteral("数据恢复失败！");
    if (sameFile(candidate, DatabaseFileName())) {
        const QString error = QStringLiteral("所选文件就是正在使用的数据库文件");
        ReportFailure(operation, fixed, error);
        return error;
    }
    // Tested again here: the file may have changed since the user was asked.
    const auto info = Maintenance::InspectDatabaseFile(candidate, true);
    if (!info.problem.isEmpty()) {
        ReportFailure(operation, fixed, info.problem);
        return info.problem;
    }
    QString copy;
    const QString backupError = Maintenance::BackupIntoFolder(
        ASQLite3DB.handle(), backupFolder, QDateTime::currentDateTime(), &copy);
    if (!backupError.isEmpty()) {
        const QString error = QStringLiteral("恢复前未能备份当前数据，未作任何修改。") + backupError;
        ReportFailure(operation, fixed, error);
        return error;
    }
    if (safetyCopy)
        *safetyCopy = copy;
    closeAllLists(*this);
    const auto failure =
        attempt([&] { Maintenance::RestoreInto(ASQLite3DB.handle(), candidate); });
    if (failure) {
        ReportFailure(operation, fixed, *failure);
        return *failure;
    }
    if (LogFile)
        LogFile->AddLog(3, QStringLiteral("TDMProject.") + operation,
                        QStringLiteral("已从“%1”恢复数据，恢复前的数据已备份到“%2”")
                            .arg(QDir::toNativeSeparators(candidate),
                                 QDir::toNativeSeparators(copy)));
    return ReopenDatabase();
}
