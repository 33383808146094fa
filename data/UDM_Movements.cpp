// Storage-in and export-out records and the balance row they keep in step: every write
// changes the movement and the item's StockList row of the project in one transaction.
#include "UDM_Movements.h"
#include "UDM_ExactBalance.h"
#include "UDM_RecycleBin.h"

#include "Decimal.h"
#include "MovementTables.h"
#include "SqlDialect.h"
#include "MovementWrites.h"
#include "UDMAttempt.h"
#include "UDM_StockAtDate.h"
#include "WriteGuards.h"

namespace {

// What tells a storage-in from an export-out for the statements both kinds share: the table's
// names, and the words and balance total of the kind.
struct MovementKind : TMovementTable {
    QString operationSuffix; // "XMRK" / "XMCK"
    QString word;            // "入库" / "出库"
    QString total;           // the balance total this kind moves: SLZRKL / SLZCKL
};

const MovementKind& storageIn() {
    static const MovementKind k{kStorageInTable, QStringLiteral("XMRK"), QStringLiteral("入库"),
                                QStringLiteral("SLZRKL")};
    return k;
}

const MovementKind& exportOut() {
    static const MovementKind k{kExportOutTable, QStringLiteral("XMCK"), QStringLiteral("出库"),
                                QStringLiteral("SLZCKL")};
    return k;
}

// A quantity as the movements keep it: a positive decimal of at most 15 significant digits.
// Checked here too, so that no caller can move a balance by something that is no quantity.
TDecimal movementQuantity(const QString& text) {
    const QString problem = QuantityProblem(text);
    if (!problem.isEmpty())
        throw TAppError(QStringLiteral("“%1”%2").arg(text, problem));
    return TDecimal::parse(text);
}

// A balance as written: its shortest exact form, cut to the 15 significant digits a REAL
// column keeps (only sums carrying old binary artefacts ever reach that many).
QString balanceText(const TDecimal& value) {
    RequireExactBalance(value);
    return value.roundedToSignificant(TDecimal::kStoredDigits).toString();
}

QString balanceCondition(const QString& itemNo, const QString& projectNo) {
    return QStringLiteral(" where SLJCKXH=") + BareNumber(itemNo) + QStringLiteral(" and SLHTBH=") +
           QuotedStr(projectNo) + QStringLiteral(" ");
}

QString missingRecord(const QString& recordNo) {
    return QStringLiteral("序号为 %1 的记录已不存在").arg(recordNo);
}

// A movement is always part of a project: without one its balance row would belong to none.
void requireProject(const QString& projectNo) {
    if (TrimText(projectNo).isEmpty())
        throw TAppError(QStringLiteral("没有当前使用项目，请先在项目管理中选择项目"));
}

const MovementKind& kindOf(bool isStorageIn) { return isStorageIn ? storageIn() : exportOut(); }

void readList(TDbSession& dm, TQuery& list, const MovementKind& kind, const QString& view,
              const QString& projectNo, const TListSearch& search) {
    const auto failure = attempt([&] {
        const QString condition = dm.SearchCondition(search);
        // Who recorded each row and when: the log's line of its adding (none for rows older
        // than the log, or in a file whose log could not be added).
        const QString recorder =
            Dialect::HasTable(dm.ASQLite3DB, QStringLiteral("OperationLog"))
                ? QStringLiteral("select V.*, L.OLYH as CZY, L.OLSJ as CZSJ from ") + view +
                      QStringLiteral(" V left join OperationLog L on L.OLJL = cast(V.") + kind.key +
                      QStringLiteral(" as text) and L.OLDZ = '") + kind.word +
                      QStringLiteral("添加'")
                : QStringLiteral("select *, '' as CZY, '' as CZSJ from ") + view;
        list.setSQL(recorder + QStringLiteral(" where ") +
                    (condition.isEmpty() ? QString() : condition + QStringLiteral(" and ")) +
                    kind.project + QStringLiteral("=") + QuotedStr(projectNo) +
                    QStringLiteral(" order by ") + kind.key + QStringLiteral(" desc"));
        list.Open();
    });
    if (failure)
        dm.ReportFailure(QStringLiteral("Read_") + kind.operationSuffix + QStringLiteral("_Info"),
                         QStringLiteral("项目") + kind.word + QStringLiteral("数据获取失败！"),
                         *failure);
}

void insertMovement(TDbSession& dm, const MovementKind& kind, const QString& itemNo,
                    const QString& quantity, const QString& date, const QString& projectNo,
                    const QString& remark) {
    dm.ASQLite3DB.exec(QStringLiteral("insert into ") + kind.table + QStringLiteral("(") + kind.item +
             QStringLiteral(",") + kind.quantity + QStringLiteral(",") + kind.date +
             QStringLiteral(",") + kind.project + QStringLiteral(",") + kind.remark +
             QStringLiteral(")values(") + QuotedStr(itemNo) + QStringLiteral(",") +
             QuotedStr(quantity) + QStringLiteral(",") + QuotedStr(date) + QStringLiteral(",") +
             QuotedStr(projectNo) + QStringLiteral(",") + QuotedStr(remark) + QStringLiteral(")"));
}

// The item's balance row in the project as stored, "" each when there is none (the totals
// of no row do not convert, and the write is rolled back with them). On a server the row is
// locked by the same statement, until the transaction ends, so a second storekeeper's write
// waits and then reads what the first one wrote (two cannot both issue the last 5). A file
// has one writer at a time.
struct BalanceRow {
    bool found = false;
    QString stock, totalIn, totalOut;
};

BalanceRow lockedBalance(TDbSession& dm, const QString& condition) {
    TQuery q(dm.ASQLite3DB);
    q.setSQL(QStringLiteral("select SLKCL,SLZRKL,SLZCKL from StockList") + condition +
             Dialect::ForUpdate(dm.ASQLite3DB.engine()));
    try {
        q.Open();
    } catch (const TDbError& e) {
        // A server's lock failure (a deadlock is run again by InTransaction) goes up as it is;
        // a file's failed read is shown as every failed read is, and refuses the write.
        if (dm.ASQLite3DB.isServer())
            throw;
        dm.ReportFailure(QStringLiteral("ReadBalanceRow"), QStringLiteral("读取数据错误！"),
                         EngineError::UserText(e));
        throw TAppError(QStringLiteral("库存记录读取失败"));
    }
    if (q.RecordCount() == 0)
        return {};
    return {true, q.ValueText(0, 0), q.ValueText(0, 1), q.ValueText(0, 2)};
}

void execBalance(TDbSession& dm, const QString& statement) { dm.ASQLite3DB.exec(statement); }

// Moves the kind's total of the item's balance row in the project by delta and recomputes
// the stock from the two totals as they are written, quoted or bare as the caller's
// statement has always written them. A write that lowers the stock below zero is refused:
// `action` names it in the message, which gives the stock as it stands.
void moveTotal(TDbSession& dm, const MovementKind& kind, const QString& itemNo,
               const QString& projectNo, const TDecimal& delta, bool quoted,
               const QString& action) {
    const QString condition = balanceCondition(itemNo, projectNo);
    const BalanceRow balance = lockedBalance(dm, condition);
    const TDecimal totalIn = TDecimal::parseStored(balance.totalIn);
    const TDecimal totalOut = TDecimal::parseStored(balance.totalOut);
    const QString newTotal = balanceText((kind.storageIn ? totalIn : totalOut) + delta);
    const TDecimal written = TDecimal::parse(newTotal);
    const TDecimal stock = kind.storageIn ? written - totalOut : totalIn - written;
    const TDecimal stockBefore = totalIn - totalOut;
    if (stock.isNegative() && stock < stockBefore)
        throw TAppError(QStringLiteral("当前库存量为 %1，%2后库存量将为 %3，库存量不能小于0")
                            .arg(balanceText(stockBefore), action, balanceText(stock)));
    const auto value = [quoted](const QString& v) { return quoted ? QuotedStr(v) : v; };
    execBalance(dm, QStringLiteral("update StockList set SLKCL=") + value(balanceText(stock)) +
                        QStringLiteral(",") + kind.total + QStringLiteral("=") + value(newTotal) +
                        condition);
}

// The stored item and quantity of a record, read inside the write's transaction: the balance
// moves by what is stored, never by what a window still shows.
struct StoredMovement {
    QString itemNo, quantity, projectNo, date;
};

StoredMovement readStored(TDbSession& dm, const MovementKind& kind, const QString& recordNo) {
    TQuery q(dm.ASQLite3DB);
    q.setSQL(QStringLiteral("select ") + kind.item + QStringLiteral(",") + kind.quantity +
             QStringLiteral(",") + kind.project + QStringLiteral(",") + kind.date +
             QStringLiteral(" from ") + kind.table +
             QStringLiteral(" where ") + kind.key + QStringLiteral("=") + BareNumber(recordNo) +
             Dialect::ForUpdate(dm.ASQLite3DB.engine()));
    q.Open();
    if (q.RecordCount() == 0)
        throw TAppError(missingRecord(recordNo));
    return {q.ValueText(0, 0), q.ValueText(0, 1), q.ValueText(0, 2), q.ValueText(0, 3)};
}

// Quantity, date and (when given) remark of a stored record, inside the caller's transaction.
void updateOne(TDbSession& dm, const MovementKind& kind, const QString& recordNo,
               const QString& itemNo, const QString& newQuantity, const QString& date,
               const std::optional<QString>& remark) {
    const TDecimal newQ = movementQuantity(newQuantity);
    const StoredMovement stored = readStored(dm, kind, recordNo);
    // The record's own item moves, never one found by a name.
    if (!itemNo.isEmpty() && ParseIntDef(itemNo, -1) != ParseIntDef(stored.itemNo, -2))
        throw TAppError(QStringLiteral("序号为 %1 的记录不是物品编号 %2 的记录")
                            .arg(recordNo, itemNo));
    const TDecimal oldQ = TDecimal::parseStored(stored.quantity);
    dm.ASQLite3DB.exec(QStringLiteral("update ") + kind.table + QStringLiteral(" set ") + kind.quantity +
             QStringLiteral("=") + QuotedStr(newQuantity) + QStringLiteral(",") + kind.date +
             QStringLiteral("=") + QuotedStr(date) +
             (remark ? QStringLiteral(",") + kind.remark + QStringLiteral("=") + QuotedStr(*remark)
                     : QString()) +
             QStringLiteral(" where ") + kind.key + QStringLiteral("=") + BareNumber(recordNo));
    if (dm.ASQLite3DB.changes() == 0)
        throw TAppError(missingRecord(recordNo));
    moveTotal(dm, kind, stored.itemNo, stored.projectNo, newQ - oldQ, true,
              QStringLiteral("更改") + kind.word + QStringLiteral("数量"));
    // Less received, received later, more issued or issued earlier: the stock is lower from the
    // earlier of the two days on.
    const QString oldDay = StockDay(stored.date), newDay = StockDay(date);
    const bool lowers = kind.storageIn ? (newQ < oldQ || newDay > oldDay)
                                       : (newQ > oldQ || newDay < oldDay);
    if (lowers)
        RequireStockNeverNegative(dm.ASQLite3DB, stored.projectNo, stored.itemNo,
                                  std::min(oldDay, newDay));
}

// A changed or deleted record may be half of a transfer: any project's stock may have moved.
QString told(TDbSession& dm, const QString& error, const QString& projectNo = QString()) {
    if (error.isEmpty())
        emit dm.Notifier.stockChanged(projectNo);
    return error;
}

QString recordCondition(const MovementKind& kind, const QString& recordNo) {
    return QLatin1String(kind.key) + QLatin1Char('=') + BareNumber(recordNo);
}

// The log line of a movement write: the record as it was (read before the write) and is now.
void logMovement(TDbSession& dm, const MovementKind& kind, const QString& action,
                 const QString& recordNo, const QString& projectNo, const QString& before) {
    dm.LogOperation(kind.word + action, projectNo, recordNo, before,
                    dm.RowText(QLatin1String(kind.table), recordCondition(kind, recordNo)));
}

QString projectOf(TDbSession& dm, const MovementKind& kind, const QString& recordNo) {
    return dm.ReadFieldValue(QLatin1String(kind.table), QLatin1String(kind.project),
                             QStringLiteral(" where ") + recordCondition(kind, recordNo));
}

QString updateMovement(TDbSession& dm, const MovementKind& kind, const QString& recordNo,
                       const QString& itemNo, const QString& newQuantity,
                       const QString& date, const QString& remark) {
    return told(dm, dm.InTransaction(
        QStringLiteral("Update_") + kind.operationSuffix,
        QStringLiteral("项目") + kind.word + QStringLiteral("数据更新失败！"), [&] {
            Transfers::LockBothBalances(dm, kind.storageIn, recordNo);
            const QString before = dm.RowText(QLatin1String(kind.table), recordCondition(kind, recordNo));
            updateOne(dm, kind, recordNo, itemNo, newQuantity, date, remark);
            Transfers::FollowUpdate(dm, kind.storageIn, recordNo, newQuantity, date);
            logMovement(dm, kind, QStringLiteral("修改"), recordNo, projectOf(dm, kind, recordNo), before);
        }));
}

// The balance of a deleted storage-in is written bare, that of an export-out quoted, as their
// statements always had it.
void deleteOne(TDbSession& dm, const MovementKind& kind, const QString& recordNo) {
    const QString record = BareNumber(recordNo);
    const StoredMovement stored = readStored(dm, kind, recordNo);
    const TDecimal quantity = TDecimal::parseStored(stored.quantity);
    dm.ASQLite3DB.exec(QStringLiteral("delete from ") + kind.table + QStringLiteral(" where ") +
                       kind.key + QStringLiteral("=") + record);
    moveTotal(dm, kind, stored.itemNo, stored.projectNo, -quantity, !kind.storageIn,
              QStringLiteral("删除数量为 %1 的%2记录").arg(stored.quantity, kind.word));
    if (kind.storageIn)
        RequireStockNeverNegative(dm.ASQLite3DB, stored.projectNo, stored.itemNo,
                                  StockDay(stored.date));
}

QString deleteMovement(TDbSession& dm, const MovementKind& kind, const QString& recordNo) {
    return told(dm, dm.InTransaction(
        QStringLiteral("Delete_") + kind.operationSuffix,
        QStringLiteral("项目") + kind.word + QStringLiteral("数据删除失败！"), [&] {
            Transfers::LockBothBalances(dm, kind.storageIn, recordNo);
            const QString project = projectOf(dm, kind, recordNo);
            // With the transfer's other half and link, which go with it: all of it can come back.
            const QString before = LoggedRows::MovementDelete(dm.ASQLite3DB, kind.storageIn, recordNo);
            deleteOne(dm, kind, recordNo);
            Transfers::FollowDelete(dm, kind.storageIn, recordNo);
            logMovement(dm, kind, QStringLiteral("删除"), recordNo, project, before);
        }));
}

// The movement's record, its new number.
qint64 insertRecord(TDbSession& dm, const MovementKind& kind, const QString& itemNo,
                    const QString& quantity, const QString& date, const QString& projectNo,
                    const QString& remark) {
    insertMovement(dm, kind, itemNo, quantity, date, projectNo, remark);
    return dm.ASQLite3DB.lastInsertId();
}

// A storage-in and its balance row: the row is made with the first storage-in of the item.
qint64 insertStorageIn(TDbSession& dm, const QString& itemNo, const QString& quantity,
                       const QString& date, const QString& projectNo, const QString& remark) {
    requireProject(projectNo);
    WriteGuards::RequireProjectAndItem(dm, itemNo, projectNo);
    const TDecimal q = movementQuantity(quantity);
    const qint64 recordNo = insertRecord(dm, storageIn(), itemNo, quantity, date, projectNo, remark);
    const QString condition = balanceCondition(itemNo, projectNo);
    BalanceRow balance = lockedBalance(dm, condition);
    if (!balance.found) {
        // The quantity as typed (checked above to be a number), as the statement always had it.
        const QString first = TrimText(quantity);
        execBalance(dm, QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH)values(") +
                            BareNumber(itemNo) + QStringLiteral(",") + first + QStringLiteral(",") + first +
                            QStringLiteral(",0,") + QuotedStr(projectNo) + QStringLiteral(")") +
                            Dialect::OnConflictDoNothing(dm.ASQLite3DB.engine()));
        if (dm.ASQLite3DB.changes() > 0)
            return recordNo;
        // Another user's first storage-in of the item made the row a moment ago: add to it.
        balance = lockedBalance(dm, condition);
    }
    const TDecimal stock = TDecimal::parseStored(balance.stock);
    const TDecimal totalIn = TDecimal::parseStored(balance.totalIn);
    execBalance(dm, QStringLiteral("update StockList set SLKCL=") + balanceText(stock + q) +
                        QStringLiteral(",SLZRKL=") + balanceText(totalIn + q) + condition);
    return recordNo;
}

// An export-out, never more than the stock.
qint64 insertExportOut(TDbSession& dm, const QString& itemNo, const QString& quantity,
                       const QString& date, const QString& projectNo, const QString& remark) {
    requireProject(projectNo);
    WriteGuards::RequireProjectAndItem(dm, itemNo, projectNo);
    const TDecimal q = movementQuantity(quantity);
    const qint64 recordNo = insertRecord(dm, exportOut(), itemNo, quantity, date, projectNo, remark);
    // An item never stored into the project has no balance row: its empty totals do not
    // convert and the export-out is rolled back with them.
    const QString condition = balanceCondition(itemNo, projectNo);
    const BalanceRow balance = lockedBalance(dm, condition);
    const TDecimal totalIn = TDecimal::parseStored(balance.totalIn);
    const TDecimal totalOut = TDecimal::parseStored(balance.totalOut);
    const QString newTotalOut = balanceText(totalOut + q);
    const TDecimal stock = totalIn - TDecimal::parse(newTotalOut);
    // Any excess over the stock is refused, however small.
    if (stock.isNegative())
        throw TAppError(QStringLiteral("当前库存量为 %1，出库数量 %2 大于库存量")
                            .arg(balanceText(totalIn - totalOut), quantity));
    execBalance(dm, QStringLiteral("update StockList set SLKCL=") + balanceText(stock) +
                        QStringLiteral(",SLZCKL=") + newTotalOut + condition);
    // Enough today is not enough: no earlier day may be left below zero.
    RequireStockNeverNegative(dm.ASQLite3DB, projectNo, itemNo, StockDay(date));
    return recordNo;
}

} // namespace

// ---- storage-in --------------------------------------------------------------------------

void TMovementData::Read_XMRK_Info(TQuery& list, const QString& projectNo,
                                   const TListSearch& search) {
    readList(*this, list, storageIn(), QStringLiteral("V_StockStorage"), projectNo, search);
}

QString TMovementData::Insert_XMRK(const QString& itemNo, const QString& quantity,
                                   const QString& date, const QString& projectNo,
                                   const QString& remark) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Insert_XMRK")); !refused.isEmpty())
        return refused;
    return told(*this,
                InTransaction(QStringLiteral("Insert_XMRK"), QStringLiteral("项目入库数据添加失败！"),
                              [&] {
                                  const qint64 no = insertStorageIn(*this, itemNo, quantity, date, projectNo, remark);
                                  logMovement(*this, storageIn(), QStringLiteral("添加"), QString::number(no),
                                              projectNo, QString());
                              }),
                projectNo);
}

// The stored quantity is what the balance holds: a change or delete moves it by that.
QString TMovementData::Update_XMRK(const QString& recordNo, const QString& itemNo,
                                   const QString& newQuantity, const QString& date,
                                   const QString& remark) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Update_XMRK")); !refused.isEmpty())
        return refused;
    return updateMovement(*this, storageIn(), recordNo, itemNo, newQuantity, date, remark);
}

QString TMovementData::Delete_XMRK(const QString& recordNo) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Delete_XMRK")); !refused.isEmpty())
        return refused;
    return deleteMovement(*this, storageIn(), recordNo);
}

// ---- export-out --------------------------------------------------------------------------

void TMovementData::Read_XMCK_Info(TQuery& list, const QString& projectNo,
                                   const TListSearch& search) {
    readList(*this, list, exportOut(), QStringLiteral("V_StockExport"), projectNo, search);
}

QString TMovementData::Insert_XMCK(const QString& itemNo, const QString& quantity,
                                   const QString& date, const QString& projectNo,
                                   const QString& remark) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Insert_XMCK")); !refused.isEmpty())
        return refused;
    return told(*this,
                InTransaction(QStringLiteral("Insert_XMCK"), QStringLiteral("项目出库数据添加失败！"),
                              [&] {
                                  const qint64 no = insertExportOut(*this, itemNo, quantity, date, projectNo, remark);
                                  logMovement(*this, exportOut(), QStringLiteral("添加"), QString::number(no),
                                              projectNo, QString());
                              }),
                projectNo);
}

QString TMovementData::Update_XMCK(const QString& recordNo, const QString& itemNo,
                                   const QString& newQuantity, const QString& date,
                                   const QString& remark) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Update_XMCK")); !refused.isEmpty())
        return refused;
    return updateMovement(*this, exportOut(), recordNo, itemNo, newQuantity, date, remark);
}

QString TMovementData::Delete_XMCK(const QString& recordNo) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Delete_XMCK")); !refused.isEmpty())
        return refused;
    return deleteMovement(*this, exportOut(), recordNo);
}

// ---- one record for its editor ------------------------------------------------------------

std::optional<TMovementData::TMovementRecord> TMovementData::Read_MovementRecord(bool isStorageIn,
                                                                                const QString& recordNo) {
    const MovementKind& kind = kindOf(isStorageIn);
    TMovementRecord record;
    const auto failure = attempt([&] {
        // Read as the list shows it (its view, its number formats): one row, one statement.
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select %1, %2, SBMC, SBGG, SBDW, %3, %4, %5, %6 from %7 where %1=")
                     .arg(kind.key, kind.item, kind.quantity, kind.date, kind.remark, kind.project,
                          isStorageIn ? QStringLiteral("V_StockStorage") : QStringLiteral("V_StockExport")) +
                 BareNumber(recordNo));
        q.Open();
        if (q.RecordCount() > 0) {
            const auto v = [&](int column) { return q.ValueText(0, column); };
            record = {v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8)};
        }
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_MovementRecord"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return record;
}

// ---- inside other operations' transactions ------------------------------------------------

qint64 MovementWrites::Insert(TDbSession& dm, bool storageIn, const QString& itemNo,
                              const QString& quantity, const QString& date,
                              const QString& projectNo, const QString& remark) {
    return storageIn ? insertStorageIn(dm, itemNo, quantity, date, projectNo, remark)
                     : insertExportOut(dm, itemNo, quantity, date, projectNo, remark);
}

void MovementWrites::Update(TDbSession& dm, bool storageIn, const QString& recordNo,
                            const QString& itemNo, const QString& newQuantity,
                            const QString& date, const std::optional<QString>& remark) {
    updateOne(dm, kindOf(storageIn), recordNo, itemNo, newQuantity, date, remark);
}

void MovementWrites::Delete(TDbSession& dm, bool storageIn, const QString& recordNo) {
    deleteOne(dm, kindOf(storageIn), recordNo);
}

// ---- the editors' item choice ---------------------------------------------------------------

bool TMovementData::Read_ItemUnits(const QString& name, const QString& model, QStringList& units,
                                QStringList& itemNos) {
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select SBXH,SBDW from StockBase where SBMC=") + QuotedStr(name) +
                 QStringLiteral(" and SBGG=") + QuotedStr(model) + QStringLiteral(" order by SBXH"));
        q.Open();
        units.clear();
        itemNos.clear();
        for (int row = 0; row < q.RecordCount(); ++row) {
            itemNos << q.ValueText(row, 0);
            units << q.ValueText(row, 1);
        }
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_ItemUnits"), QStringLiteral("读取数据错误！"), *failure);
    return !failure;
}

std::optional<QString> TMovementData::Read_ItemStock(const QString& itemNo, const QString& projectNo) {
    QString stock;
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select SLKCL from StockList") + balanceCondition(itemNo, projectNo));
        q.Open();
        if (q.RecordCount() > 0)
            stock = q.ValueText(0, 0);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_ItemStock"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return stock;
}
