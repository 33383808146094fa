// The maintenance operations that run on the program's own connection: the balance check and
// its rebuild, a backup on demand and the restore of a backup.
#include "UDM_Maintenance.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_Maintenance.h"
#include "uProgLog.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A long step on the task's thread (or at once), with the task's cancel in its options.
void runLong(Maintenance::TLongTask* task, const std::function<void()>& work) {
    if (task)
        task->run(work);
    else
        work();
}

// The engine's words behind a failure the user was told in the program's words.
void logDetail(const QString& operation, const QString& problem, const QString& detail) {
    if (LogFile && !detail.isEmpty())
        LogFile->AddLog(3, QStringLiteral("TDMProject.") + operation,
                        problem + QStringLiteral("：") + detail);
}

} // namespace

QString TMaintenanceData::ServerRestoreText() {
    return QStringLiteral("网络版的数据在数据库服务器上，不能在本程序中恢复。\n"
                          "请用服务器自带的工具：pg_dump 备份，pg_restore 恢复到一个新建的空数据库。\n"
                          "具体步骤见说明文件 README 中的“服务器上的备份与恢复”。");
}

QString TMaintenanceData::DatabaseFileName() const {
    if (!ASQLite3DB.handle())
        return QString();
    const char* name = sqlite3_db_filename(ASQLite3DB.handle(), "main");
    return name ? QString::fromUtf8(name) : QString();
}

std::optional<int> TMaintenanceData::Check_KCHD(TQuery& list) {
    int count = 0;
    bool inTransaction = false;
    const auto failure = attempt([&] {
        list.Close();
        // One read of all tables, and the list written in one go.
        BeginTrans();
        inTransaction = true;
        Dialect::OneSnapshot(ASQLite3DB);
        const auto differences = Maintenance::CheckBalances(ASQLite3DB);
        Maintenance::ListDifferences(ASQLite3DB, differences);
        Commit();
        inTransaction = false;
        count = int(differences.size());
        list.setSQL(QStringLiteral(
            "select K.*, B.SBMC, B.SBGG from %1 K left join StockBase B "
            "on B.SBXH = K.SLJCKXH order by K.HDXH")
                                     .arg(Dialect::TempTable(ASQLite3DB.engine(),
                                                             QStringLiteral("KCHD"))));
        list.Open();
    });
    if (failure) {
        if (inTransaction)
            Rollback();
        ReportFailure(QStringLiteral("Check_KCHD"), QStringLiteral("库存核对失败！"), *failure);
        return std::nullopt;
    }
    return count;
}

namespace {

// The rebuild's log line: each balance row it wrote, as stored before and as computed after.
void logRebuild(TDbSession& dm, const std::vector<Maintenance::TBalanceDifference>& differences) {
    QJsonArray before, after;
    for (const auto& d : differences) {
        if (!d.repairable())
            continue;
        const auto row = [&](const QJsonValue& stock, const QJsonValue& in, const QJsonValue& out) {
            return QJsonObject{{QStringLiteral("SLHTBH"), d.projectNo},
                               {QStringLiteral("SLJCKXH"), QString::number(d.itemNo)},
                               {QStringLiteral("SLKCL"), stock},
                               {QStringLiteral("SLZRKL"), in},
                               {QStringLiteral("SLZCKL"), out}};
        };
        if (d.hasRow)
            before.append(row(FormatGeneral(d.storedStock), FormatGeneral(d.storedIn), FormatGeneral(d.storedOut)));
        after.append(row(d.stock.toString(), d.in.toString(), d.out.toString()));
    }
    const auto value = [](const QJsonArray& rows) {
        return rows.isEmpty() ? QString()
                              : QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("StockList"), rows}})
                                                      .toJson(QJsonDocument::Compact));
    };
    dm.LogOperation(QStringLiteral("库存重算"), QString(), QString::number(after.size()), value(before),
                    value(after));
}

} // namespace

QString TMaintenanceData::Rebuild_KCHD(int* changed, TQuery* list) {
    if (const QString refused = Refused(TRight::Maintenance, QStringLiteral("Rebuild_KCHD")); !refused.isEmpty())
        return refused;
    std::vector<Maintenance::TBalanceDifference> differences;
    if (list)
        list->Close();
    const QString error =
        InTransaction(QStringLiteral("Rebuild_KCHD"), QStringLiteral("重算库存失败！"), [&] {
            // Found again inside the transaction: what is written is what the movements say now.
            Dialect::OneSnapshot(ASQLite3DB);
            try {
                differences = Maintenance::CheckBalances(ASQLite3DB, true);
                Maintenance::ApplyRebuild(ASQLite3DB, differences);
                logRebuild(*this, differences);
            } catch (const TDbError& e) {
                if (e.sqlState() != QLatin1String("40001"))
                    throw;
                throw TAppError(QStringLiteral("其他用户刚刚修改了库存，本次没有修改任何库存记录，"
                                               "请重新核对后再重算。"));
            }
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
    if (!repaired.empty())
        emit Notifier.stockChanged(QString());
    if (list)
        Check_KCHD(*list);
    return QString();
}

QString TMaintenanceData::Backup_Database(const QString& fileName, Maintenance::TLongTask* task) {
    QString error;
    const QString live = DatabaseFileName();
    if (ASQLite3DB.isServer()) {
        // The server's data: pg_dump's archive, never a copy of a local file.
        const QString connInfo = ASQLite3DB.connInfo();
        runLong(task, [&] {
            error = Maintenance::DumpServerDatabase(connInfo, fileName,
                                                    {Maintenance::TLongTask::poller(task)});
        });
    } else if (Maintenance::SameFile(fileName, live)) {
        // By identity, not by name: a link or another spelling reaches the same file.
        error = QStringLiteral("不能备份到正在使用的数据库文件本身");
    } else {
        Maintenance::TCopyOptions options;
        options.cancelled = Maintenance::TLongTask::poller(task);
        runLong(task, [&] { error = Maintenance::CopyDatabaseFile(live, fileName, options); });
    }
    if (!error.isEmpty())
        ReportFailure(QStringLiteral("Backup_Database"), QStringLiteral("数据备份失败！"), error);
    return error;
}

QString TMaintenanceData::ReopenDatabase() {
    const bool server = ASQLite3DB.isServer();
    const QString target = server ? ASQLite3DB.connInfo() : DatabaseFileName();
    ASQLite3DB.closeQueries();
    ASQLite3DB.close();
    const auto failure = attempt([&] { openConnection(target, server); });
    DbConnected = !failure;
    if (failure) {
        ReportFailure(QStringLiteral("ReopenDatabase"), QStringLiteral("数据库连接失败，请联系开发人员！"),
                      *failure);
        return *failure;
    }
    // Every window shows the file as it now is.
    emit Notifier.allChanged();
    return QString();
}

Maintenance::TDatabaseFileInfo TMaintenanceData::Test_RestoreFile(const QString& candidate,
                                                            Maintenance::TLongTask* task) {
    Maintenance::TDatabaseFileInfo info;
    if (ASQLite3DB.isServer()) {
        info.path = candidate;
        info.problem = ServerRestoreText();
        return info;
    }
    if (Maintenance::SameFile(candidate, DatabaseFileName())) {
        info.path = candidate;
        info.problem = QStringLiteral("所选文件就是正在使用的数据库文件");
        return info;
    }
    runLong(task, [&] {
        info = Maintenance::InspectDatabaseFile(
            candidate, true, {0, Maintenance::TLongTask::poller(task)});
    });
    logDetail(QStringLiteral("Test_RestoreFile"), info.problem, info.detail);
    return info;
}

QString TMaintenanceData::Restore_Database(const QString& candidate, const QString& backupFolder,
                                     QString* safetyCopy, Maintenance::TLongTask* task) {
    if (const QString refused = Refused(TRight::Maintenance, QStringLiteral("Restore_Database")); !refused.isEmpty())
        return refused;
    const QString operation = QStringLiteral("Restore_Database");
    const QString fixed = QStringLiteral("数据恢复失败！");
    const QString live = DatabaseFileName();
    QString error, detail, copy;
    QStringList leftOut;
    if (ASQLite3DB.isServer()) {
        // A file restore would write into the local file, not the server's data.
        error = ServerRestoreText();
    } else if (Maintenance::SameFile(candidate, live)) {
        error = QStringLiteral("所选文件就是正在使用的数据库文件");
    } else {
        // The lists let go of their rows: the file changes under them.
        ASQLite3DB.closeQueries();
        Maintenance::TCopyOptions options;
        options.cancelled = Maintenance::TLongTask::poller(task);
        runLong(task, [&] {
            // Tested again here: the file may have changed since the user was asked.
            const auto info = Maintenance::InspectDatabaseFile(candidate, true,
                                                               {0, options.cancelled});
            if (!info.problem.isEmpty()) {
                error = info.problem;
                detail = info.detail;
                return;
            }
            QString backupError;
            try {
                sqlite3* source = Maintenance::OpenWorkingFile(live);
                // The copy itself waits for a lock, within its bound and heeding a cancel.
                sqlite3_busy_timeout(source, 0);
                backupError = Maintenance::BackupIntoFolder(
                    source, backupFolder, QDateTime::currentDateTime(), &copy, options);
                sqlite3_close_v2(source);
            } catch (const Maintenance::TMaintenanceError& e) {
                backupError = e.text();
                detail = e.detail();
            }
            if (!backupError.isEmpty()) {
                error = QStringLiteral("恢复前未能备份当前数据，未作任何修改。") + backupError;
                return;
            }
            try {
                Maintenance::RestoreInto(live, candidate, options, &leftOut);
            } catch (const Maintenance::TMaintenanceError& e) {
                error = e.text();
                detail = e.detail();
            }
        });
    }
    if (!error.isEmpty()) {
        ReportFailure(operation, fixed, error);
        logDetail(operation, error, detail);
        return error;
    }
    if (safetyCopy)
        *safetyCopy = copy;
    if (LogFile) {
        const QString source = QStringLiteral("TDMProject.") + operation;
        LogFile->AddLog(3, source,
                        QStringLiteral("已从“%1”恢复数据，恢复前的数据已备份到“%2”")
                            .arg(QDir::toNativeSeparators(candidate),
                                 QDir::toNativeSeparators(copy)));
        if (!leftOut.isEmpty())
            LogFile->AddLog(3, source,
                            QStringLiteral("备份文件中以下不属于本系统的内容未被恢复：") +
                                leftOut.join(QStringLiteral("，")));
    }
    if (const QString reopened = ReopenDatabase(); !reopened.isEmpty())
        return reopened;
    // The line goes into the restored file, once it is in place: the file replaced had the
    // log of its own. A restored file made before the log has none to take it.
    m_hasLog.reset();
    InTransaction(operation, QStringLiteral("数据恢复已完成，但操作日志记录失败！"), [&] {
        LogOperation(QStringLiteral("数据恢复"), QString(), QFileInfo(candidate).fileName(), QString(),
                     QStringLiteral("已从“%1”恢复数据，恢复前的数据已备份到“%2”")
                         .arg(QDir::toNativeSeparators(candidate), QDir::toNativeSeparators(copy)));
    });
    return QString();
}
