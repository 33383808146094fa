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
        // Documents (单据) and what each movement cost: its document, price, amount or cost,
        // and for a return the movement it gives back; keyed by the movement's kind and number.
        QStringLiteral("create table if not exists MaterialDocument (DJXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, DJLX TEXT NOT NULL, DJBH TEXT NOT NULL, DJHTBH TEXT NOT "
                       "NULL, DJRQ TEXT NOT NULL, DJGYS TEXT, DJSHDH TEXT, DJSHR TEXT, DJLLDW "
                       "TEXT, DJLLR TEXT, DJSYBW TEXT, DJBZ TEXT, DJYDJXH INTEGER, DJDYSJ TEXT, "
                       "UNIQUE (DJHTBH, DJBH))"),
        QStringLiteral("create index if not exists IX_MaterialDocument_ProjectDate on "
                       "MaterialDocument (DJHTBH, DJRQ)"),
        QStringLiteral("create table if not exists MovementCost (CBLX TEXT NOT NULL, CBJLXH "
                       "INTEGER NOT NULL, CBDJXH INTEGER, CBDJ TEXT, CBJE TEXT, CBYXH INTEGER, "
                       "PRIMARY KEY (CBLX, CBJLXH))"),
        QStringLiteral("create index if not exists IX_MovementCost_Document on MovementCost "
                       "(CBDJXH)"),
        QStringLiteral("create index if not exists IX_MovementCost_Returns on MovementCost "
                       "(CBYXH)"),
        // The movement lists name who added each row: its log line by key and action.
        QStringLiteral("create index if not exists IX_OperationLog_Record on OperationLog (OLJL, "
                       "OLDZ)"),
        // 回收站: each restored delete line and the line of its restore, so none comes back twice.
        QStringLiteral("create table if not exists RecycleRestore (OLXH INTEGER PRIMARY KEY, "
                       "RROLXH INTEGER)"),
        // Suppliers and teams the document editors offer; documents keep the name as text.
        QStringLiteral("create table if not exists Supplier (GYXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, GYMC TEXT NOT NULL UNIQUE, GYLXR TEXT, GYDH TEXT, GYBZ TEXT)"),
        QStringLiteral("create table if not exists Team (BZXH INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, BZMC TEXT NOT NULL UNIQUE, BZLXR TEXT, BZDH TEXT, BZBZ TEXT)"),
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
    // The operation log is the server's own: storekeepers and viewers may only read it. The
    // program's writes add their line through tallyvane_log (run as the log's owner, with the
    // connected role and the server's time), which marks the transaction; a change without
    // that mark (psql) is logged at commit by the tables' triggers as "直接修改", row by row, so
    // no change of the stock escapes the log.
    {"operationlogmark",
     "do $do$ declare g text; t text[]; begin "
     "create table OperationLogMark (OMTX bigint primary key, OMSJ timestamptz not null "
     "default now()); "
     "revoke all on table OperationLogMark from public; "
     "revoke insert, update, delete, truncate on table OperationLog from public; "
     "execute format($f$create or replace function tallyvane_log(p_action text, p_project "
     "text, p_key text, p_before text, p_after text) returns void language plpgsql security "
     "definer set search_path = %I, pg_temp as $b$ begin "
     "insert into OperationLog (OLSJ, OLYH, OLDZ, OLHTBH, OLJL, OLQ, OLH) values "
     "(to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), session_user, p_action, p_project, "
     "p_key, p_before, p_after); "
     "insert into OperationLogMark (OMTX) values (txid_current()) on conflict do nothing; "
     "end $b$$f$, current_schema()); "
     "execute format($f$create or replace function tallyvane_log_direct() returns trigger "
     "language plpgsql security definer set search_path = %I, pg_temp as $b$ "
     "declare r json := row_to_json(coalesce(new, old)); begin "
     "if not exists (select 1 from OperationLogMark where OMTX = txid_current()) then "
     "insert into OperationLog (OLSJ, OLYH, OLDZ, OLHTBH, OLJL, OLQ, OLH) values "
     "(to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), session_user, '直接修改', "
     "coalesce(r->>lower(tg_argv[1]), ''), r->>lower(tg_argv[0]), "
     "case when tg_op <> 'INSERT' then (select json_object_agg(upper(k), v)::text from "
     "json_each(row_to_json(old)) e(k, v)) else '' end, "
     "case when tg_op <> 'DELETE' then (select json_object_agg(upper(k), v)::text from "
     "json_each(row_to_json(new)) e(k, v)) else '' end); "
     "end if; return null; end $b$$f$, current_schema()); "
     "revoke all on function tallyvane_log(text, text, text, text, text) from public; "
     "foreach t slice 1 in array array[['StockStorage', 'SSXH', 'SSHTBH'], ['StockExport', "
     "'SEXH', 'SEHTBH'], ['StockList', 'SLXH', 'SLHTBH'], ['StockBase', 'SBXH', ''], "
     "['ProjectInfo', 'PIHTBH', 'PIHTBH'], ['StockTransfer', 'DBXH', '']] loop "
     "execute format('create constraint trigger TG_%s_Log after insert or update or delete "
     "on %s deferrable initially deferred for each row execute function "
     "tallyvane_log_direct(%L, %L)', t[1], t[1], t[2], t[3]); end loop; "
     "foreach g in array array['tallyvane_storekeeper', 'tallyvane_viewer'] loop "
     "if exists (select 1 from pg_roles where rolname = g) then "
     "execute format('revoke all on table OperationLogMark from %I', g); "
     "execute format('revoke insert, update, delete, truncate on table OperationLog from %I', g); "
     "end if; end loop; "
     "if exists (select 1 from pg_roles where rolname = 'tallyvane_storekeeper') then "
     "grant execute on function tallyvane_log(text, text, text, text, text) to "
     "tallyvane_storekeeper; end if; end $do$"},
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
            db.exec(QString::fromUtf8(a.statement));
    }
    // Receipts are asked for only moments after their commit: older ones are of no use.
    db.exec(QStringLiteral("delete from WriteReceipt where WRSJ < now() - interval '2 days'"));
    // Nor are the log's marks after their transaction; only the log's owners may drop them.
    db.exec(QStringLiteral("delete from OperationLogMark where OMSJ < now() - interval '2 days' "
                           "and has_table_privilege('operationlogmark', 'delete')"));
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
