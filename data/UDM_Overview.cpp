// The stock overview of a project: its balance rows, and the removal of an item from it.
#include "UDM_Movements.h"

#include "MovementWrites.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_CountRows.h"
#include "UDM_RecycleBin.h"


// Reads need no Close of their own: Open closes the list first and tells its grid once.
void TMovementData::Read_KCZL_Info(TQuery& list, const QString& projectNo,
                                   const TListSearch& search) {
    const auto failure = attempt([&] {
        const QString condition = SearchCondition(search);
        list.setSQL(QStringLiteral("select * from V_StockList where SLHTBH=") +
                    QuotedStr(projectNo) +
                    (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
                    QStringLiteral(" order by SLXH"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_KCZL_Info"), QStringLiteral("库存总览读取数据错误！"),
                      *failure);
}

QString TMovementData::Delete_KCZL_Info(const QString& projectNo, const QString& rowNo,
                                     const QString& itemNo) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Delete_KCZL_Info")); !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Delete_KCZL_Info"), QStringLiteral("库存总览数据删除失败！"), [&] {
        // The row removed must be the item's own in the project: any other would leave one
        // item's movements without a balance and another's balance without movements. A row
        // already gone still lets the item's movements go.
        TQuery row(ASQLite3DB);
        row.setSQL(QStringLiteral("select SLJCKXH, SLHTBH from StockList where SLXH=") +
                   BareNumber(rowNo) + Dialect::ForUpdate(ASQLite3DB.engine()));
        row.Open();
        if (row.RecordCount() == 1 &&
            (row.ValueText(0, 0) != BareNumber(itemNo) || row.ValueText(0, 1) != projectNo))
            throw TAppError(QStringLiteral("序号为 %1 的库存记录不属于该物品").arg(rowNo));
        const qint64 item = BareNumber(itemNo).toLongLong();
        // The whole history goes: the log keeps all of it, for 回收站.
        const QString deleted = LoggedRows::ItemHistoryDelete(ASQLite3DB, rowNo, itemNo, projectNo);
        TStatement balance(ASQLite3DB, QStringLiteral("delete from StockList where SLXH=?1"));
        balance.bind(1, BareNumber(rowNo).toLongLong());
        balance.step();
        for (const char* statement : {"delete from StockStorage where SSJCKXH=?1 and SSHTBH=?2",
                                      "delete from StockExport where SEJCKXH=?1 and SEHTBH=?2"}) {
            TStatement movements(ASQLite3DB, QLatin1String(statement));
            movements.bind(1, item);
            movements.bind(2, projectNo);
            movements.step();
        }
        LogOperation(QStringLiteral("库存总览删除"), projectNo, BareNumber(itemNo), deleted, QString());
        CountRows::ForgetItem(ASQLite3DB, itemNo, projectNo);
        Transfers::DropLinksOfDeletedHalves(*this);
    });
    if (error.isEmpty())
        emit Notifier.stockChanged(projectNo);
    return error;
}

std::optional<int> TMovementData::Count_KCZL_Records(const QString& projectNo, const QString& itemNo) {
    std::optional<int> records;
    const auto failure = attempt([&] {
        TStatement count(ASQLite3DB, QStringLiteral("select (select count(*) from StockStorage where "
                                                    "SSJCKXH=?1 and SSHTBH=?2) + (select count(*) from "
                                                    "StockExport where SEJCKXH=?1 and SEHTBH=?2)"));
        count.bind(1, BareNumber(itemNo).toLongLong());
        count.bind(2, projectNo);
        count.step();
        records = int(count.int64(0));
    });
    if (failure)
        ReportFailure(QStringLiteral("Count_KCZL_Records"), QStringLiteral("库存总览读取数据错误！"), *failure);
    return records;
}
