// What a database of the program's schema may hold and still be used: a restore takes a file
// from elsewhere, and a row the program's own writes never make would surface later as a
// failure nobody can explain (a quantity of '1e999', a counter at its end, a link that joins
// two unrelated records).
#include "UDM_Maintenance.h"

#include "Decimal.h"
#include "MaintenanceStmt.h"

#include <QStringList>
#include <cstdint>

namespace Maintenance {

using namespace detail;

namespace {

constexpr int kMaxReasons = 10;

QString textAt(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

class Reasons {
public:
    bool full() const { return m_list.size() >= kMaxReasons; }
    void add(const QString& reason) {
        if (!full())
            m_list << reason;
    }
    QStringList list() const { return m_list; }

private:
    QStringList m_list;
};

// Quantities of the movements: text, a positive decimal the balances can keep exactly.
void checkQuantities(sqlite3* db, const char* sql, const QString& kind, Reasons& reasons) {
    Stmt s(db, sql);
    while (s.step() && !reasons.full()) {
        const bool text = sqlite3_column_type(s.stmt, 1) == SQLITE_TEXT;
        const QString value = text ? textAt(s.stmt, 1) : QString();
        const QString problem =
            text ? QuantityProblem(value) : QStringLiteral("不是有效的数量");
        if (!problem.isEmpty())
            reasons.add(QStringLiteral("%1记录 %2 的数量“%3”%4")
                            .arg(kind)
                            .arg(sqlite3_column_int64(s.stmt, 0))
                            .arg(text ? value : QStringLiteral("（非文本）"), problem));
    }
}

// One line per offending row of a query whose first column is the row's number.
void eachRow(sqlite3* db, const char* sql, Reasons& reasons,
             const std::function<QString(sqlite3_stmt*)>& reason) {
    Stmt s(db, sql);
    while (s.step() && !reasons.full())
        reasons.add(reason(s.stmt));
}

bool hasTable(sqlite3* db, const char* name) {
    Stmt s(db, "select 1 from sqlite_schema where type='table' and name=?1");
    sqlite3_bind_text(s.stmt, 1, name, -1, SQLITE_STATIC);
    return s.step();
}

} // namespace

QStringList ContentProblems(sqlite3* db) {
    Reasons reasons;
    checkQuantities(db, "select SSXH, SSRKSL from StockStorage", QStringLiteral("入库"), reasons);
    checkQuantities(db, "select SEXH, SECKSL from StockExport", QStringLiteral("出库"), reasons);
    eachRow(db,
            "select SLXH from StockList where typeof(SLKCL) not in ('integer','real') or "
            "typeof(SLZRKL) not in ('integer','real') or typeof(SLZCKL) not in "
            "('integer','real') or typeof(SLJCKXH) <> 'integer'",
            reasons, [](sqlite3_stmt* s) {
                return QStringLiteral("库存记录 %1 的数量不是数字").arg(sqlite3_column_int64(s, 0));
            });
    eachRow(db,
            "select SSXH from StockStorage where typeof(SSJCKXH) <> 'integer' union all "
            "select SEXH from StockExport where typeof(SEJCKXH) <> 'integer'",
            reasons, [](sqlite3_stmt* s) {
                return QStringLiteral("出入库记录 %1 的物品编号不是整数").arg(sqlite3_column_int64(s, 0));
            });
    // Every later write of a table whose counter is at its end fails ("database or disk is
    // full"); no file of the program gets anywhere near 2^62 records.
    if (hasTable(db, "sqlite_sequence"))
        eachRow(db, "select 0, name from sqlite_sequence where seq > 4611686018427387904",
                reasons, [](sqlite3_stmt* s) {
                    return QStringLiteral("表 %1 的自动编号已到尽头，之后无法再添加记录")
                        .arg(textAt(s, 1));
                });
    if (hasTable(db, "StockCountRow")) {
        eachRow(db,
                "select r.PDMXH, r.PDMJCKXH from StockCountRow r where r.PDMJCKXH not in "
                "(select SBXH from StockBase)",
                reasons, [](sqlite3_stmt* s) {
                    return QStringLiteral("盘点记录 %1 的物品（编号 %2）不在基础库中")
                        .arg(sqlite3_column_int64(s, 0))
                        .arg(textAt(s, 1));
                });
        eachRow(db,
                "select r.PDMXH from StockCountRow r where r.PDMPDXH not in "
                "(select PDXH from StockCount)",
                reasons, [](sqlite3_stmt* s) {
                    return QStringLiteral("盘点记录 %1 不属于任何盘点").arg(sqlite3_column_int64(s, 0));
                });
        eachRow(db,
                "select PDXH, PDHTBH from StockCount where PDHTBH not in "
                "(select PIHTBH from ProjectInfo)",
                reasons, [](sqlite3_stmt* s) {
                    return QStringLiteral("盘点 %1 的项目“%2”不存在")
                        .arg(sqlite3_column_int64(s, 0))
                        .arg(textAt(s, 1));
                });
        // A counted quantity is empty (not counted), 0 or a quantity.
        Stmt counted(db, "select PDMXH, PDMSPSL, typeof(PDMSPSL) from StockCountRow");
        while (counted.step() && !reasons.full()) {
            const QString value = textAt(counted.stmt, 1);
            const bool text = sqlite3_column_type(counted.stmt, 1) == SQLITE_TEXT;
            const QString trimmed = value.trimmed();
            if (sqlite3_column_type(counted.stmt, 1) == SQLITE_NULL || (text && trimmed.isEmpty()))
                continue;
            if (!text || (trimmed != QLatin1String("0") && !QuantityProblem(value).isEmpty()))
                reasons.add(QStringLiteral("盘点记录 %1 的实盘数量“%2”不是有效的数量")
                                .arg(sqlite3_column_int64(counted.stmt, 0))
                                .arg(value));
        }
    }
    // The two halves of a transfer: one export-out and one storage-in of the same item,
    // quantity and date in two projects. A half deleted since is ignored by the program.
    if (hasTable(db, "StockTransfer")) {
        Stmt links(db,
                   "select t.DBXH, t.DBSEXH, t.DBSSXH, e.SEJCKXH, s.SSJCKXH, e.SECKSL, s.SSRKSL, "
                   "e.SECKRQ, s.SSRKRQ, e.SEHTBH, s.SSHTBH from StockTransfer t "
                   "join StockExport e on e.SEXH = t.DBSEXH join StockStorage s on s.SSXH = t.DBSSXH");
        while (links.step() && !reasons.full()) {
            sqlite3_stmt* l = links.stmt;
            const auto decimal = [&](int c) { return TDecimal::parseStored(textAt(l, c)); };
            bool same = sqlite3_column_int64(l, 3) == sqlite3_column_int64(l, 4) &&
                        textAt(l, 7) == textAt(l, 8) && textAt(l, 9) != textAt(l, 10);
            try {
                same = same && decimal(5) == decimal(6);
            } catch (const std::exception&) {
                same = false;
            }
            if (!same)
                reasons.add(QStringLiteral("调拨记录 %1 连接的出库记录 %2 与入库记录 %3 "
                                           "不是同一次调拨的两半")
                                .arg(sqlite3_column_int64(l, 0))
                                .arg(sqlite3_column_int64(l, 1))
                                .arg(sqlite3_column_int64(l, 2)));
        }
    }
    // Import records: each item row in a recorded import whose count it matches; the undo
    // deletes by them.
    if (hasTable(db, "ImportBatch") && hasTable(db, "ImportBatchItem")) {
        eachRow(db,
                "select i.IBXH, i.SBXH from ImportBatchItem i where i.IBXH not in "
                "(select IBXH from ImportBatch)",
                reasons, [](sqlite3_stmt* s) {
                    return QStringLiteral("导入记录 %1 中的物品 %2 不属于任何一次导入")
                        .arg(sqlite3_column_int64(s, 0))
                        .arg(sqlite3_column_int64(s, 1));
                });
        eachRow(db,
                "select b.IBXH from ImportBatch b where typeof(b.IBTS) <> 'integer' or "
                "b.IBTS <> (select count(*) from ImportBatchItem i where i.IBXH = b.IBXH) or "
                "b.IBCX not in (0, 1) or b.IBSJ is null or datetime(b.IBSJ) is null",
                reasons, [](sqlite3_stmt* s) {
                    return QStringLiteral("导入记录 %1 与其中的物品不符").arg(sqlite3_column_int64(s, 0));
                });
    }
    return reasons.list();
}

} // namespace Maintenance
