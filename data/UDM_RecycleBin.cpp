// 回收站: the rows a delete removed, kept in its log line, and their restore.
#include "UDM_RecycleBin.h"

#include "MovementTables.h"
#include "MovementWrites.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace {

// Who the log names as the author of what this session writes: on a server the server's own
// session user (the log is the server's), on a file the logged-in user.
QString logAuthor(TDbSession& dm) {
    // On a file the logged-in user's name is the author, with no query; on a server the session
    // user is read each time it is needed, and a failed read gives empty text instead of an error.
    if (!dm.ASQLite3DB.isServer())
        return LoginUserName;
    return dm.ASQLite3DB.scalarText(QStringLiteral("select session_user::text")).value_or(QString());
}

// Tables a delete log value may hold, in the order they are shown and restored, with the
// words a person reads for them.
struct LoggedTable {
    // The key under which a delete log value keeps this table's array of rows.
    const char* table;
    // The label LogValuesText prints before the table's row count.
    const char* word;
};

// LogValuesText walks this array, so it shows a table's rows only if the table is listed here, and
// in this order. A table missing from the list is dropped from the display even when the log holds
// it.
const LoggedTable kLoggedTables[] = {
    {"ProjectInfo", "项目"},        {"StockBase", "基础库物品"}, {"StockList", "库存记录"},
    {"StockStorage", "入库记录"},   {"StockExport", "出库记录"}, {"StockTransfer", "调拨关联"},
    {"StockLimit", "库存预警设置"},
};

// The deletes a restore can bring back.
const char* const kRestorable[] = {"入库删除", "出库删除", "库存总览删除", "项目删除", "基础库删除"};

// A missing column or a non-string value gives empty text, and toLongLong on that gives 0.
QString text(const QJsonObject& row, const char* column) {
    return row.value(QLatin1String(column)).toString();
}

// LoggedRows::Read stores each value as a string or as JSON null, so a null shows as empty text.
QString valueText(const QJsonValue& v) { return v.isNull() ? QString() : v.toString(); }

// QJsonObject iterates its keys sorted, so the columns come out alphabetically, not in table
// order: {"SSXH":"5","SSHTBH":"A"} joined with "；" gives "SSHTBH=A；SSXH=5".
QString rowLine(const QJsonObject& row, const QString& separator) {
    QStringList parts;
    for (auto it = row.begin(); it != row.end(); ++it)
        parts << it.key() + QLatin1Char('=') + valueText(it.value());
    return parts.join(separator);
}

// This separates a delete's value (table name to array of rows) from a single row's columns.
// {"StockStorage":[…]} passes and {"SSXH":"5"} does not. An empty object also fails, so a delete
// that found no rows ("{}") cannot be restored.
bool isDeletedRows(const QJsonObject& o) {
    return !o.isEmpty() && std::all_of(o.begin(), o.end(), [](const QJsonValue& v) { return v.isArray(); });
}

// Whether the select finds a row; integer and text parameters alike.
bool exists(TConnection& db, const QString& statement, std::initializer_list<QVariant> values) {
    // Parameters are numbered from 1 in the order given.
    TStatement s(db, statement);
    int i = 0;
    for (const QVariant& v : values) {
        // Only a QVariant holding a qint64 binds as an integer; any other type, even an int, binds
        // as text. That is why callers pass toLongLong() for numeric columns.
        if (v.typeId() == QMetaType::LongLong)
            s.bind(++i, v.toLongLong());
        else
            s.bind(++i, v.toString());
    }
    // True when the first step yields a row.
    return s.step();
}

// A row from the log inserted as it was. Column names come from a log line, which a file's
// owner can edit: only plain names reach the statement.
void insertRow(TConnection& db, const QString& table, const QJsonObject& row,
               const QStringList& leaveOut = {}) {
    // Compiled once. A name must start with a letter and hold only ASCII letters, digits and
    // underscores.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    QStringList columns, marks;
    QList<QJsonValue> values;
    // Columns in leaveOut are not inserted, so the database picks their values. restoreLimits does
    // this with YJXH when the old number is taken.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (leaveOut.contains(it.key()))
            continue;
        // The throw leaves the restore's transaction lambda before anything is inserted for this
        // row.
        if (!plainName.match(it.key()).hasMatch())
            throw TAppError(QStringLiteral("日志中的列名“%1”无效").arg(it.key()));
        columns << it.key();
        // Placeholders are numbered to match the columns kept: three columns give "?1,?2,?3".
        marks << QStringLiteral("?%1").arg(columns.size());
        values << it.value();
    }
    TStatement insert(db, QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (int i = 0; i < values.size(); ++i) {
        // Log values are strings or null, so each binds as text or as SQL NULL.
        if (values[i].isNull())
            insert.bindNull(i + 1);
        else
            insert.bind(i + 1, values[i].toString());
    }
    insert.step();
}

// Movements come back in date order, storage-ins first: each export-out then finds the stock
// it had on its day, and the guards of a new export-out refuse it where it no longer does.
QList<QJsonObject> byDate(const QJsonArray& rows, const TMovementTable& kind) {
    // The sort is stable, so rows with the same date and number keep their log order.
    QList<QJsonObject> sorted;
    for (const QJsonValue& v : rows)
        sorted << v.toObject();
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        // Dates compare as text, so the order is by date only when the stored date text sorts that
        // way.
        const QString da = text(a, kind.date), db = text(b, kind.date);
        // On equal dates the numbers compare as integers: keys "9" and "12" restore 9 first, where
        // a text comparison would put "12" first.
        return da != db ? da < db : text(a, kind.key).toLongLong() < text(b, kind.key).toLongLong();
    });
    return sorted;
}

// Every logged number is checked before any movement is written, so one taken number fails the
// restore before anything of that kind is inserted.
void requireNumbersFree(TConnection& db, const QJsonArray& rows, const TMovementTable& kind,
                        const QString& word) {
    for (const QJsonValue& v : rows) {
        const QString number = text(v.toObject(), kind.key);
        if (exists(db, QStringLiteral("select 1 from %1 where %2=?1").arg(QLatin1String(kind.table), QLatin1String(kind.key)),
                   {number.toLongLong()}))
            throw TAppError(QStringLiteral("序号为 %1 的%2已被其他记录使用，不能恢复").arg(number, word));
    }
}

// Each movement through the write every new one takes (balance upkeep, project and item
// present, stock never below zero), then given its old number back.
void restoreMovements(TDbSession& dm, const QJsonArray& rows, const TMovementTable& kind) {
    // Each row goes through MovementWrites::Insert, which returns the number the new row got.
    for (const QJsonObject& row : byDate(rows, kind)) {
        const qint64 added = MovementWrites::Insert(dm, kind.storageIn, text(row, kind.item),
                                                    text(row, kind.quantity), text(row, kind.date),
                                                    text(row, kind.project), text(row, kind.remark));
        const qint64 old = text(row, kind.key).toLongLong();
        // When the new number differs from the logged one, the row is moved back to its old
        // number. requireNumbersFree has already checked that the old number was free.
        if (added != old) {
            TStatement renumber(dm.ASQLite3DB, QStringLiteral("update %1 set %2=?1 where %2=?2")
                                                   .arg(QLatin1String(kind.table), QLatin1String(kind.key)));
            renumber.bind(1, old);
            renumber.bind(2, added);
            renumber.step();
        }
    }
}

// The item and project pair that identifies a StockList row. operator< orders it by item, then
// project, for std::set.
struct BalanceKey {
    QString item, project;
    bool operator<(const BalanceKey& o) const { return std::tie(item, project) < std::tie(o.item, o.project); }
};

// The balance rows of the restored items: their old numbers where the restore made the row,
// and a row of their own (all zero, as a row whose movements were all deleted is) where it had
// no movements to make it.
void restoreBalanceRows(TConnection& db, const QJsonArray& rows, const std::set<BalanceKey>& present) {
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const BalanceKey key{text(row, "SLJCKXH"), text(row, "SLHTBH")};
        const qint64 old = text(row, "SLXH").toLongLong();
        // Whether the logged SLXH is unused now, so the row can take it again.
        const bool oldFree = !exists(db, QStringLiteral("select 1 from StockList where SLXH=?1"), {old});
        // The balance row for this item and project as it stands after restoreMovements, which may
        // have just created it.
        TStatement current(db, QStringLiteral("select SLXH from StockList where SLJCKXH=?1 and SLHTBH=?2"));
        current.bind(1, key.item.toLongLong());
        current.bind(2, key.project);
        const std::optional<qint64> now =
            current.step() ? std::optional<qint64>(current.int64(0)) : std::nullopt;
        // No movement recreated the row, so an all-zero row is inserted, with its old SLXH when
        // that is free and otherwise with a number the database chooses.
        if (!now) {
            TStatement insert(db, oldFree ? QStringLiteral("insert into StockList(SLXH,SLJCKXH,SLKCL,SLZRKL,"
                                                           "SLZCKL,SLHTBH) values (?3,?1,0,0,0,?2)")
                                          : QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,"
                                                           "SLZCKL,SLHTBH) values (?1,0,0,0,?2)"));
            insert.bind(1, key.item.toLongLong());
            insert.bind(2, key.project);
            if (oldFree)
                insert.bind(3, old);
            insert.step();
        } else if (!present.count(key) && oldFree) {
            TStatement renumber(db, QStringLiteral("update StockList set SLXH=?1 where SLXH=?2"));
            renumber.bind(1, old);
            renumber.bind(2, *now);
            renumber.step();
        }
    }
}

// A link comes back when both halves are there again and neither is linked to another.
void restoreLinks(TConnection& db, const QJsonArray& rows) {
    // Missing or empty logged numbers become 0.
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const qint64 out = text(row, "DBSEXH").toLongLong(), in = text(row, "DBSSXH").toLongLong();
        // The link is skipped unless both the export-out and the storage-in exist, and neither is
        // already in another link.
        if (exists(db, QStringLiteral("select 1 from StockExport where SEXH=?1"), {out}) &&
            exists(db, QStringLiteral("select 1 from StockStorage where SSXH=?1"), {in}) &&
            !exists(db, QStringLiteral("select 1 from StockTransfer where DBSEXH=?1 or DBSSXH=?2"), {out, in}))
            db.exec(QStringLiteral("insert into StockTransfer(DBSEXH,DBSSXH) values (%1,%2)").arg(out).arg(in));
    }
}

// A limit set again meanwhile stays as it is now.
void restoreLimits(TConnection& db, const QJsonArray& rows) {
    // Limits are matched by project and item, not by number.
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        // A limit for this project and item that already exists means it was set again after the
        // delete, so the logged one is skipped.
        if (exists(db, QStringLiteral("select 1 from StockLimit where YJHTBH=?1 and YJJCKXH=?2"),
                   {text(row, "YJHTBH"), text(row, "YJJCKXH").toLongLong()}))
            continue;
        // If the old YJXH now belongs to another limit, the row is inserted without it and takes a
        // new number.
        const bool numberTaken = exists(db, QStringLiteral("select 1 from StockLimit where YJXH=?1"),
                                        {text(row, "YJXH").toLongLong()});
        insertRow(db, QStringLiteral("StockLimit"), row,
                  numberTaken ? QStringList{QStringLiteral("YJXH")} : QStringList{});
    }
}

// Drops every "删除" and puts "恢复" in front: "入库删除" becomes "恢复入库".
QString restoredAction(const QString& deleteAction) {
    QString what = deleteAction;
    what.remove(QStringLiteral("删除"));
    return QStringLiteral("恢复") + what;
}

} // namespace

// ---- the log values ---------------------------------------------------------------------------

QJsonArray LoggedRows::Read(TConnection& db, const QString& table, const QString& condition) {
    // The condition is put into the SQL as given, so callers build it from BareNumber and
    // QuotedStr values.
    TQuery q(db);
    q.setSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition);
    q.Open();
    QJsonArray rows;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QJsonObject row;
        for (int c = 0; c < q.FieldCount(); ++c) {
            const QVariant& v = q.Value(r, c);
            // Each column name goes through Dialect::CanonicalName. Every non-null value is kept
            // as its text, so the restore later binds strings only.
            row.insert(Dialect::CanonicalName(q.Field(c).name),
                       v.isNull() ? QJsonValue() : QJsonValue(q.ValueText(r, c)));
        }
        rows.append(row);
    }
    return rows;
}

QString LoggedRows::ByTable(TConnection& db, const QList<std::pair<QString, QString>>& parts) {
    QJsonObject deleted;
    for (const auto& [table, condition] : parts) {
        // Only StockTransfer and StockLimit are checked for existence and skipped when the
        // database lacks them. Every other table is read unconditionally.
        const bool added = table == QLatin1String("StockTransfer") || table == QLatin1String("StockLimit");
        if (added && !Dialect::HasTable(db, table))
            continue;
        const QJsonArray rows = Read(db, table, condition);
        // Tables with no matching rows are left out. If every table is empty the result is "{}",
        // which a restore later refuses.
        if (!rows.isEmpty())
            deleted.insert(table, rows);
    }
    return QString::fromUtf8(QJsonDocument(deleted).toJson(QJsonDocument::Compact));
}

QString LoggedRows::MovementDelete(TConnection& db, bool storageIn, const QString& recordNo) {
    // The record number is reduced with BareNumber before it goes into the conditions.
    const QString n = BareNumber(recordNo);
    // The link's column of this kind, and the other half's key through the link.
    const QString own = storageIn ? QStringLiteral("DBSSXH") : QStringLiteral("DBSEXH");
    const QString other = storageIn ? QStringLiteral("DBSEXH") : QStringLiteral("DBSSXH");
    QList<std::pair<QString, QString>> parts{
        {storageIn ? QStringLiteral("StockStorage") : QStringLiteral("StockExport"),
         (storageIn ? QStringLiteral("SSXH=") : QStringLiteral("SEXH=")) + n}};
    // With a link table, the other half of a link and the link itself are logged too. For
    // storage-in 7 that adds StockExport where SEXH is in (select DBSEXH from StockTransfer where
    // DBSSXH=7), plus StockTransfer where DBSSXH=7.
    if (Dialect::HasTable(db, QStringLiteral("StockTransfer"))) {
        parts.append({storageIn ? QStringLiteral("StockExport") : QStringLiteral("StockStorage"),
                      (storageIn ? QStringLiteral("SEXH") : QStringLiteral("SSXH")) +
                          QStringLiteral(" in (select %1 from StockTransfer where %2=%3)").arg(other, own, n)});
        parts.append({QStringLiteral("StockTransfer"), own + QLatin1Char('=') + n});
    }
    return ByTable(db, parts);
}

namespace {

// Links where either half matches its condition: the storage-in side, the export-out side, or
// both.
QString linksOf(const QString& storageCondition, const QString& exportCondition) {
    return QStringLiteral("DBSSXH in (select SSXH from StockStorage where %1) or DBSEXH in "
                          "(select SEXH from StockExport where %2)")
        .arg(storageCondition, exportCondition);
}

} // namespace

// The project's row, balances, movements, the links touching those movements, and its limits, all
// matched by the quoted contract number.
QString LoggedRows::ProjectDelete(TConnection& db, const QString& projectNo) {
    const QString p = QuotedStr(projectNo);
    return ByTable(db, {{QStringLiteral("ProjectInfo"), QStringLiteral("PIHTBH=") + p},
                        {QStringLiteral("StockList"), QStringLiteral("SLHTBH=") + p},
                        {QStringLiteral("StockStorage"), QStringLiteral("SSHTBH=") + p},
                        {QStringLiteral("StockExport"), QStringLiteral("SEHTBH=") + p},
                        {QStringLiteral("StockTransfer"),
                         linksOf(QStringLiteral("SSHTBH=") + p, QStringLiteral("SEHTBH=") + p)},
                        {QStringLiteral("StockLimit"), QStringLiteral("YJHTBH=") + p}});
}

// Only this item's rows within this project: the balance row by its number, and the movements and
// links by item and project.
QString LoggedRows::ItemHistoryDelete(TConnection& db, const QString& balanceRowNo,
                                      const QString& itemNo, const QString& projectNo) {
    const QString item = BareNumber(itemNo), p = QuotedStr(projectNo);
    const QString storages = QStringLiteral("SSJCKXH=%1 and SSHTBH=%2").arg(item, p);
    const QString exports = QStringLiteral("SEJCKXH=%1 and SEHTBH=%2").arg(item, p);
    return ByTable(db, {{QStringLiteral("StockList"), QStringLiteral("SLXH=") + BareNumber(balanceRowNo)},
                        {QStringLiteral("StockStorage"), storages},
                        {QStringLiteral("StockExport"), exports},
                        {QStringLiteral("StockTransfer"), linksOf(storages, exports)}});
}

// Three stored forms are handled. Text that is not a JSON object is the older form, with each "；"
// turned into a line break. A single-row object gives one column per line. Deleted rows give a
// "label=count" line per table, then each row indented with its columns joined by "；".
QString LogValuesText(const QString& stored) {
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isObject())
        return QString(stored).replace(QStringLiteral("；"), QStringLiteral("\n"));
    const QJsonObject o = doc.object();
    if (!isDeletedRows(o))
        return rowLine(o, QStringLiteral("\n"));
    QStringList lines;
    for (const LoggedTable& t : kLoggedTables) {
        const QJsonArray rows = o.value(QLatin1String(t.table)).toArray();
        if (rows.isEmpty())
            continue;
        lines << QStringLiteral("%1=%2").arg(QString::fromUtf8(t.word)).arg(rows.size());
        for (const QJsonValue& row : rows)
            lines << QStringLiteral("  ") + rowLine(row.toObject(), QStringLiteral("；"));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- 回收站 -----------------------------------------------------------------------------------

void TRecycleBinData::Read_RecycleBin(TQuery& list, const TListSearch& search) {
    // attempt gives a failure only when the lambda failed, and ReportFailure then shows it.
    const auto failure = attempt([&] {
        QStringList actions;
        // Only log lines of the restorable delete actions are listed.
        for (const char* a : kRestorable)
            actions << QuotedStr(QString::fromUtf8(a));
        const QString condition = SearchCondition(search);
        // Lines of the older "A=1；B=2" form hold too little to bring anything back.
        QString sql = QStringLiteral("select OLXH, OLSJ, OLYH, OLDZ, OLHTBH, OLJL from OperationLog "
                                     "where OLDZ in (%1) and OLQ like '{%' and not exists (select 1 "
                                     "from RecycleRestore R where R.OLXH=OperationLog.OLXH)")
                          .arg(actions.join(QLatin1Char(',')));
        // Without the Restore right a user sees only lines whose author is themself, compared with
        // logAuthor.
        if (!May(TRight::Restore))
            sql += QStringLiteral(" and OLYH=") + QuotedStr(logAuthor(*this));
        if (!condition.isEmpty())
            sql += QStringLiteral(" and ") + condition;
        // Newest log line first.
        list.setSQL(sql + QStringLiteral(" order by OLXH desc"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_RecycleBin"), QStringLiteral("回收站数据获取失败！"), *failure);
}

QString TRecycleBinData::Restore_Deleted(qint64 logNo) {
    const QString operation = QStringLiteral("Restore_Deleted");
    // A 查看 restores nothing; a 材料员 only what they deleted themself.
    if (!May(TRight::Movements))
        return Refused(TRight::Restore, operation);
    QString projectNo;
    // Every check and write below runs in one InTransaction call. A throw returns its message as
    // the error, and projectNo is then used for the log line.
    const QString error = InTransaction(operation, QStringLiteral("恢复失败！"), [&] {
        TQuery line(ASQLite3DB);
        line.setSQL(QStringLiteral("select OLDZ, OLYH, OLHTBH, OLJL, OLQ from OperationLog where OLXH=%1").arg(logNo));
        line.Open();
        // The log line may have been removed since the list was read.
        if (line.RecordCount() == 0)
            throw TAppError(QStringLiteral("该操作日志记录已不存在"));
        const QString action = line.ValueText(0, 0), author = line.ValueText(0, 1);
        projectNo = line.ValueText(0, 2);
        const QString key = line.ValueText(0, 3);
        // This repeats the list's filter, so a restore asked for by number still keeps the rule.
        if (!May(TRight::Restore) && author != logAuthor(*this))
            throw TAppError(QStringLiteral("只能恢复本人删除的记录，其他用户删除的记录请由管理员恢复"));
        if (std::none_of(std::begin(kRestorable), std::end(kRestorable),
                         [&](const char* a) { return action == QString::fromUtf8(a); }))
            throw TAppError(QStringLiteral("“%1”不是可以恢复的删除操作").arg(action));
        // RecycleRestore records each restored line, which keeps one delete from being brought
        // back twice.
        if (exists(ASQLite3DB, QStringLiteral("select 1 from RecycleRestore where OLXH=?1"), {logNo}))
            throw TAppError(QStringLiteral("该记录已经恢复过，不能重复恢复"));
        // Text that does not parse as a JSON object gives an empty object, which is refused next.
        const QJsonObject deleted = QJsonDocument::fromJson(line.ValueText(0, 4).toUtf8()).object();
        if (!isDeletedRows(deleted))
            throw TAppError(QStringLiteral("该日志记录没有保存删除前的数据，不能恢复"));
        const auto rows = [&](const char* table) { return deleted.value(QLatin1String(table)).toArray(); };

        // Projects and base items go back first, so the movement writes below find their project
        // and item.
        for (const QJsonValue& v : rows("ProjectInfo")) {
            const QString number = text(v.toObject(), "PIHTBH");
            if (exists(ASQLite3DB, QStringLiteral("select 1 from ProjectInfo where PIHTBH=?1"), {number}))
                throw TAppError(QStringLiteral("合同编号“%1”已被其他项目使用，不能恢复").arg(number));
            insertRow(ASQLite3DB, QStringLiteral("ProjectInfo"), v.toObject());
        }
        for (const QJsonValue& v : rows("StockBase")) {
            const QString number = text(v.toObject(), "SBXH");
            if (exists(ASQLite3DB, QStringLiteral("select 1 from StockBase where SBXH=?1"), {number.toLongLong()}))
                throw TAppError(QStringLiteral("序号为 %1 的基础库物品已被其他物品使用，不能恢复").arg(number));
            insertRow(ASQLite3DB, QStringLiteral("StockBase"), v.toObject());
        }
        // All movement numbers are checked before any movement is written.
        requireNumbersFree(ASQLite3DB, rows("StockStorage"), kStorageInTable, QStringLiteral("入库记录"));
        requireNumbersFree(ASQLite3DB, rows("StockExport"), kExportOutTable, QStringLiteral("出库记录"));
        // Taken before any movement is written, because MovementWrites::Insert may create balance
        // rows, and restoreBalanceRows must tell those from rows that were already there.
        std::set<BalanceKey> present;
        for (const QJsonValue& v : rows("StockList")) {
            const BalanceKey k{text(v.toObject(), "SLJCKXH"), text(v.toObject(), "SLHTBH")};
            if (exists(ASQLite3DB, QStringLiteral("select 1 from StockList where SLJCKXH=?1 and SLHTBH=?2"),
                       {k.item.toLongLong(), k.project}))
                present.insert(k);
        }
        // Storage-ins go before export-outs, so each export-out finds stock to take.
        restoreMovements(*this, rows("StockStorage"), kStorageInTable);
        restoreMovements(*this, rows("StockExport"), kExportOutTable);
        restoreBalanceRows(ASQLite3DB, rows("StockList"), present);
        // Links come back only after both of their halves have been restored.
        if (!rows("StockTransfer").isEmpty() && Dialect::HasTable(ASQLite3DB, QStringLiteral("StockTransfer")))
            restoreLinks(ASQLite3DB, rows("StockTransfer"));
        if (!rows("StockLimit").isEmpty() && Dialect::HasTable(ASQLite3DB, QStringLiteral("StockLimit")))
            restoreLimits(ASQLite3DB, rows("StockLimit"));

        // The restored rows as they now stand: the balances as the movements made them.
        QJsonObject restored = deleted;
        // The logged balances are replaced by the rows as they now stand, read by item and
        // project.
        if (!rows("StockList").isEmpty()) {
            QJsonArray balances;
            for (const QJsonValue& v : rows("StockList"))
                for (const QJsonValue& now :
                     LoggedRows::Read(ASQLite3DB, QStringLiteral("StockList"),
                                      QStringLiteral("SLJCKXH=%1 and SLHTBH=%2")
                                          .arg(BareNumber(text(v.toObject(), "SLJCKXH")),
                                               QuotedStr(text(v.toObject(), "SLHTBH")))))
                    balances.append(now);
            restored.insert(QStringLiteral("StockList"), balances);
        }
        const QString restoreAction = restoredAction(action);
        // The restore's own log line holds the restored rows in the same table-to-rows form.
        LogOperation(restoreAction, projectNo, key, QString(),
                     QString::fromUtf8(QJsonDocument(restored).toJson(QJsonDocument::Compact)));
        // The restore's own line: the newest of this user's with this action and key.
        TStatement own(ASQLite3DB, QStringLiteral("select max(OLXH) from OperationLog where OLDZ=?1 "
                                                  "and OLJL=?2 and OLYH=?3"));
        own.bind(1, restoreAction);
        own.bind(2, key);
        own.bind(3, logAuthor(*this));
        // 0 when no such line is found.
        const qint64 restoredBy = own.step() && !own.isNull(0) ? own.int64(0) : 0;
        // This marks the deleted line as restored and links it to the restore's line, so it leaves
        // the recycle bin list.
        TStatement mark(ASQLite3DB, QStringLiteral("insert into RecycleRestore(OLXH, RROLXH) values (?1, ?2)"));
        mark.bind(1, logNo);
        mark.bind(2, restoredBy);
        mark.step();
    });
    // The projects, catalogue and stock views are told to refresh only after the whole restore
    // succeeded.
    if (error.isEmpty()) {
        emit Notifier.projectsChanged();
        emit Notifier.catalogueChanged();
        emit Notifier.stockChanged(QString());
    }
    return error;
}
