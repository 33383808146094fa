/*
 * Deletes stock count data (rows, counts and count history) for a project or for one item. Each
 * delete first checks that the StockCountRow table exists and does nothing without it. The project
 * number is quoted into the SQL text rather than bound.
 */
#include "UDM_CountRows.h"

#include "SqlDialect.h"
#include "UDM.h"

namespace {

// A file whose schema additions could not be made has no counts.
bool haveCounts(TConnection& db) {
    return Dialect::HasTable(db, QStringLiteral("StockCountRow"));
}

// Returns SQL text for a subquery of the project's count numbers, placed after "in".
QString countsOf(const QString& projectNo) {
    return QStringLiteral("(select PDXH from StockCount where PDHTBH=") + QuotedStr(projectNo) +
           QStringLiteral(")");
}

} // namespace

// A TDbError thrown while probing the tables gives false instead of escaping.
bool CountRows::TablesPresent(TConnection& db) {
    try {
        for (const char* table : {"StockCount", "StockCountRow", "StockCountHistory"})
            if (!Dialect::HasTable(db, QLatin1String(table)))
                return false;
        return true;
    } catch (const TDbError&) {
        return false;
    }
}

void CountRows::ForgetProject(TConnection& db, const QString& projectNo) {
    if (!haveCounts(db))
        return;
    // Rows go first, since their subquery finds them through the StockCount rows deleted next.
    db.exec(QStringLiteral("delete from StockCountRow where PDMPDXH in ") + countsOf(projectNo));
    db.exec(QStringLiteral("delete from StockCount where PDHTBH=") + QuotedStr(projectNo));
    db.exec(QStringLiteral("delete from StockCountHistory where PDLSHTBH=") + QuotedStr(projectNo));
}

void CountRows::ForgetItem(TConnection& db, const QString& itemNo, const QString& projectNo) {
    if (!haveCounts(db))
        return;
    db.exec(QStringLiteral("delete from StockCountRow where PDMJCKXH=") + BareNumber(itemNo) +
            (projectNo.isEmpty() ? QString()
                                 : QStringLiteral(" and PDMPDXH in ") + countsOf(projectNo)));
}
