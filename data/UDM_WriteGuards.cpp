#include "WriteGuards.h"

#include "SqlDialect.h"

void WriteGuards::RequireProjectAndItem(TDbSession& dm, const QString& itemNo,
                                        const QString& projectNo) {
    TConnection& db = dm.ASQLite3DB;
    const QString lock = Dialect::ForKeyShare(db.engine());
    // Both rows in one round trip (the writes' own cost on a server is their round trips);
    // which one is missing is asked only when one is. The deletes lock one of them only.
    if (db.countRows(QStringLiteral("select 1 from ProjectInfo, StockBase where PIHTBH=") +
                     QuotedStr(projectNo) + QStringLiteral(" and SBXH=") + BareNumber(itemNo) +
                     lock) == 1)
        return;
    if (db.countRows(QStringLiteral("select 1 from ProjectInfo where PIHTBH=") +
                     QuotedStr(projectNo) + lock) == 0)
        throw TAppError(QStringLiteral("项目“%1”已被删除（可能是其他用户刚刚删除的），不能再录入"
                                       "它的出入库记录").arg(projectNo));
    if (db.countRows(QStringLiteral("select 1 from StockBase where SBXH=") + BareNumber(itemNo) +
                     lock) == 0)
        throw TAppError(QStringLiteral("编号为 %1 的物品已从基础库中删除（可能是其他用户刚刚删除"
                                       "的），不能再录入它的出入库记录").arg(itemNo));
}

void WriteGuards::LockProjectForDelete(TDbSession& dm, const QString& projectNo) {
    TConnection& db = dm.ASQLite3DB;
    const QString lock = Dialect::ForUpdate(db.engine());
    if (!lock.isEmpty())
        db.countRows(QStringLiteral("select 1 from ProjectInfo where PIHTBH=") +
                     QuotedStr(projectNo) + lock);
}

void WriteGuards::LockBalances(TDbSession& dm, const QString& itemNo, const QStringList& projects) {
    TConnection& db = dm.ASQLite3DB;
    const QString lock = Dialect::ForUpdate(db.engine());
    if (lock.isEmpty() || projects.isEmpty())
        return;
    QStringList quoted;
    for (const QString& p : projects)
        quoted << QuotedStr(p);
    // The server locks the rows as the sort gives them out.
    db.countRows(QStringLiteral("select SLXH from StockList where SLJCKXH=") + BareNumber(itemNo) +
                 QStringLiteral(" and SLHTBH in (") + quoted.join(QLatin1Char(',')) +
                 QStringLiteral(") order by SLHTBH") + lock);
}
