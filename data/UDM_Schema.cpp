// What later versions add to the delivered file's schema: new tables and indexes only; the
// delivered tables and columns stay as they are, so the file stays readable by earlier
// versions. A file made before an addition gets it when the data module opens it, after a copy
// of the file into Backup/ (the daily backups' folder and naming).
#include "UDM_Session.h"

#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_Maintenance.h"
#include "uProgLog.h"

#include <QDateTime>

const QStringList& TDbSession::SchemaAdditions() {
    // The reports read one item's movements of a project in date order, and one day's
    // movements of a project.
    static const QStringList statements{
        QStringLiteral("create index if not exists IX_StockStorage_ProjectItemDate on "
                       "StockStorage (SSHTBH, SSJCKXH, SSRKRQ)"),
        QStringLiteral("create index if not exists IX_StockExport_ProjectItemDate on "
                       "StockExport (SEHTBH, SEJCKXH, SECKRQ)"),
        QStringLiteral("create index if not exists IX_StockStorage_ProjectDate on "
                       "StockStorage (SSHTBH, SSRKRQ)"),
        QStringLiteral("create index if not exists IX_StockExport_ProjectDate on "
                       "StockExport (SEHTBH, SECKRQ)"),
        // The stock count in progress and its counted rows, posted counts, transfer links.
        QStringLiteral("create table if not exists StockCount (PDXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, PDHTBH TEXT UNIQUE, PDRQ TEXT)"),
        QStringLiteral("create table if not exists StockCountRow (PDMXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, PDMPDXH INTEGER, PDMJCKXH INTEGER, PDMSPSL TEXT, "
                       "UNIQUE (PDMPDXH, PDMJCKXH))"),
        QStringLiteral("create table if not exists StockCountHistory (PDLSXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, PDLSHTBH TEXT, PDLSRQ TEXT, PDLSWPS INTEGER, PDLSPYS "
                       "INTEGER, PDLSPKS INTEGER, PDLSSJ TEXT)"),
        // The counted sheet of each posted count (names as they were), to print it again.
        QStringLiteral("create table if not exists StockCountSheet (PDBXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, PDBLSXH INTEGER, PDBJCKXH INTEGER, PDBMC TEXT, PDBGG TEXT, "
                       "PDBDW TEXT, PDBZMSL TEXT, PDBSPSL TEXT)"),
        QStringLiteral("create index if not exists IX_StockCountSheet_History on "
                       "StockCountSheet (PDBLSXH)"),
        QStringLiteral("create table if not exists StockTransfer (DBXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, DBSEXH INTEGER UNIQUE, DBSSXH INTEGER UNIQUE)"),
        // The catalogue import: each import, and the items it added, for "撤销上次导入".
        QStringLiteral("create table if not exists ImportBatch (IBXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, IBSJ TEXT, IBWJ TEXT, IBTS INTEGER, IBCX INTEGER NOT NULL "
                       "DEFAULT 0)"),
        QStringLiteral("create table if not exists ImportBatchItem (IBXH INTEGER NOT NULL, "
                       "SBXH INTEGER NOT NULL, SBMC TEXT, SBGG TEXT, SBDW TEXT, PRIMARY KEY "
                       "(IBXH, SBXH))"),
        // Safety stock: each item's minimum and optional maximum in a project, as exact text.
        QStringLiteral("create table if not exists StockLimit (YJXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, YJHTBH TEXT NOT NULL, YJJCKXH INTEGER NOT NULL, YJZD TEXT "
                       "NOT NULL, YJZG TEXT, UNIQUE (YJHTBH, YJJCKXH))"),
        // Users' roles and states beside table Login (a user without a row is a 管理员, as
        // every user was before), and the operation log: who changed what, before and after.
        QStringLiteral("create table if not exists UserRole (URYH TEXT PRIMARY KEY, URJS TEXT "
                       "NOT NULL, URTY INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("create table if not exists OperationLog (OLXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, OLSJ TEXT, OLYH TEXT, OLDZ TEXT, OLHTBH TEXT, OLJL TEXT, "
                       "OLQ TEXT, OLH TEXT)"),
        QStringLiteral("create index if not exists IX_OperationLog_Time on OperationLog (OLSJ)"),
        // Material plans: each item's planned quantity in a project and its loss rate in
        // percent, as exact text.
        QStringLiteral("create table if not exists MaterialPlan (JHXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, JHHTBH TEXT NOT NULL, JHJCKXH INTEGER NOT NULL, JHSL TEXT "
                       "NOT NULL, JHSHL TEXT, JHBZ TEXT, UNIQUE (JHHTBH, JHJCKXH))"),
    };
    return statements;
}

namespace {

// A server's own additions, beside those every file gets: the writes' receipts (a file has no
// connection to lose during a commit) and foreign keys where the program's own link tables
// point at rows, so a delete that forgot a link fails instead of leaving it. Each is named by
// its table or constraint. The keys are checked at commit (a delete removes the rows in
// either order) and "not valid": links an older version left behind do not stop the start;
// new ones are checked. The delivered tables get no keys: their references are kept by the
// writes themselves, under the locks the deletes take (WriteGuards).
struct ServerAddition {
    const char* name;
    const char* statement;
};

const ServerAddition kServerAdditions[] = {
    {"writereceipt", "create table if not exists WriteReceipt (WRID uuid primary key, "
                     "WRSJ timestamptz not null default now())"},
    {"fk_stocktransfer_export",
     "alter table StockTransfer add constraint FK_StockTransfer_Export foreign key (DBSEXH) "
     "references StockExport (SEXH) deferrable initially deferred not valid"},
    {"fk_stocktransfer_storage",
     "alter table StockTransfer add constraint FK_StockTransfer_Storage foreign key (DBSSXH) "
     "references StockStorage (SSXH) deferrable initially deferred not valid"},
    {"fk_stockcountrow_count",
     "alter table StockCountRow add constraint FK_StockCountRow_Count foreign key (PDMPDXH) "
     "references StockCount (PDXH) deferrable initially deferred not valid"},
};

void applyServerAdditions(TConnection& db) {
    for (const ServerAddition& a : kServerAdditions) {
        const QString name = QString::fromLatin1(a.name);
        const bool missing =
            name.startsWith(QLatin1String("fk_"))
                ? db.scalarInt(QStringLiteral("select count(*) from pg_constraint where conname=%1 "
                                              "and connamespace=current_schema()::regnamespace")
                                   .arg(QuotedStr(name))) == 0
                : db.scalarInt(QStringLiteral("select count(*) where to_regclass(%1) is null")
                                   .arg(QuotedStr(name))) == 1;
        if (missing)
            db.exec(QString::fromLatin1(a.statement));
    }
    // Receipts are asked for only moments after their commit: older ones are of no use.
    db.exec(QStringLiteral("delete from WriteReceipt where WRSJ < now() - interval '2 days'"));
}

} // namespace

QString TDbSession::ApplySchemaAdditions() {
    m_hasLog.reset();
    if (ASQLite3DB.isServer()) {
        // Each addition is "if not exists": a server database made before one gets it now; its
        // backups are the server's business (pg_dump).
        const auto failure = attempt([&] {
            if (ASQLite3DB.scalarInt(QStringLiteral(
                    "select count(*) from pg_tables where schemaname = current_schema() and "
                    "tablename in ('stockstorage','stockexport')")) < 2)
                return;
            // Only the missing ones run: even "if not exists" locks the table against writers.
            for (const QString& statement : SchemaAdditions())
                if (ASQLite3DB.scalarInt(QStringLiteral("select count(*) where to_regclass(%1) is null")
                                             .arg(QuotedStr(statement.section(QLatin1Char(' '), 5, 5)))) == 1)
                    ASQLite3DB.exec(Dialect::ServerSchema(statement));
            applyServerAdditions(ASQLite3DB);
        });
        if (failure)
            AddLogOrKeep(3, QStringLiteral("TDMProject.ApplySchemaAdditions"), *failure);
        return failure.value_or(QString());
    }
    sqlite3* db = ASQLite3DB.handle();
    if (!db)
        return QString();
    qint64 missing = 0;
    const auto failure = attempt([&] {
        // A file without the movement tables is none of the program's: left alone.
        if (Maintenance::detail::countOf(db, "select count(*) from sqlite_master where type='table' "
                                             "and name in ('StockStorage','StockExport')") < 2)
            return;
        for (const QString& statement : SchemaAdditions()) {
            // "create table|index if not exists NAME ...": the name is the sixth word.
            const QString name = statement.section(QLatin1Char(' '), 5, 5);
            const QByteArray probe = QStringLiteral("select count(*) from sqlite_master where "
                                                    "type in ('table','index') and name='%1'")
                                         .arg(name)
                                         .toUtf8();
            if (Maintenance::detail::countOf(db, probe.constData()) == 0)
                ++missing;
        }
        if (missing == 0)
            return;
        // A file as delivered (no catalogue, project or movement yet) has nothing a copy would
        // keep: a new installation gets the added tables without a backup of its empty file.
        const bool holdsData = Maintenance::detail::countOf(
                                   db, "select exists(select 1 from StockBase) or exists(select 1 "
                                       "from ProjectInfo) or exists(select 1 from StockStorage) or "
                                       "exists(select 1 from StockExport) or exists(select 1 from "
                                       "StockList)") > 0;
        const QString copyError =
            holdsData ? Maintenance::BackupIntoFolder(db, AppPath + QStringLiteral("Backup"),
                                                      QDateTime::currentDateTime())
                      : QString();
        if (!copyError.isEmpty())
            throw TAppError(QStringLiteral("备份失败，未升级数据库结构：") + copyError);
        for (const QString& statement : SchemaAdditions())
            ASQLite3DB.exec(statement);
    });
    // The program works without the indexes, only slower: logged, never in the user's way (the
    // run log is made after the data module: the entry waits for it).
    if (failure)
        AddLogOrKeep(3, QStringLiteral("TDMProject.ApplySchemaAdditions"), *failure);
    return failure.value_or(QString());
}
