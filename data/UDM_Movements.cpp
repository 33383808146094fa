// Storage-in and export-out records and the balance row they keep in step: every write
// changes the movement and the item's StockList row of the project in one transaction.
#include "UDM.h"

#include "UDMAttempt.h"

#include <cmath>
#include <sqlite3.h>

namespace {

// What tells a storage-in from an export-out for the statements both kinds share.
struct MovementKind {
    QString operationSuffix; // "XMRK" / "XMCK"
    QString word;            // "入库" / "出库"
    QString table, key, item, quantity, date, project, remark;
    QString total;           // the balance total this kind moves: SLZRKL / SLZCKL
    bool storageIn;
};

const MovementKind& storageIn() {
    static const MovementKind k{QStringLiteral("XMRK"), QStringLiteral("入库"),
                                QStringLiteral("StockStorage"), QStringLiteral("SSXH"),
                                QStringLiteral("SSJCKXH"), QStringLiteral("SSRKSL"),
                                QStringLiteral("SSRKRQ"), QStringLiteral("SSHTBH"),
                                QStringLiteral("SSBZ"), QStringLiteral("SLZRKL"), true};
    return k;
}

const MovementKind& exportOut() {
    static const MovementKind k{QStringLiteral("XMCK"), QStringLiteral("出库"),
                                QStringLiteral("StockExport"), QStringLiteral("SEXH"),
                                QStringLiteral("SEJCKXH"), QStringLiteral("SECKSL"),
                                QStringLiteral("SECKRQ"), QStringLiteral("SEHTBH"),
                                QStringLiteral("SEBZ"), QStringLiteral("SLZCKL"), false};
    return k;
}

// A quantity written bare into a statement: it must read as a number, so no text can change
// the statement; it is then written exactly as passed (5.50 stays 5.50).
QString bareDecimal(const QString& text) {
    ParseDecimal(text);
    return text;
}

QString balanceCondition(const QString& itemNo, const QString& projectNo) {
    return QStringLiteral(" where SLJCKXH=") + BareNumber(itemNo) + QStringLiteral(" and SLHTBH=") +
           QuotedStr(projectNo) + QStringLiteral(" ");
}

QString missingRecord(const QString& recordNo) {
    return QStringLiteral("序号为 %1 的记录已不存在").arg(recordNo);
}

TQuery& listQuery(TDMProject& dm, const MovementKind& kind) {
    return kind.storageIn ? dm.ASQLite3Query_RK : dm.ASQLite3Query_CK;
}

void readList(TDMProject& dm, const MovementKind& kind, const QString& view,
              const QString& filter) {
    TQuery& q = listQuery(dm, kind);
    const auto failure = attempt([&] {
        q.setSQL(QStringLiteral("select * from ") + view + QStringLiteral(" ") + filter +
                 QStringLiteral(" order by ") + kind.key + QStringLiteral(" desc"));
        q.Open();
    });
    if (failure)
        dm.ReportFailure(QStringLiteral("Read_") + kind.operationSuffix + QStringLiteral("_Info"),
                         QStringLiteral("项目") + kind.word + QStringLiteral("数据获取失败！"),
                         *failure);
}

void insertMovement(TDMProject& dm, const MovementKind& kind, const QString& itemNo,
                    const QString& quantity, const QString& date, const QString& projectNo,
                    const QString& remark) {
    TQuery& q = listQuery(dm, kind);
    q.setSQL(QStringLiteral("insert into ") + kind.table + QStringLiteral("(") + kind.item +
             QStringLiteral(",") + kind.quantity + QStringLiteral(",") + kind.date +
             QStringLiteral(",") + kind.project + QStringLiteral(",") + kind.remark +
             QStringLiteral(")values(") + QuotedStr(itemNo) + QStringLiteral(",") +
             QuotedStr(quantity) + QStringLiteral(",") + QuotedStr(date) + QStringLiteral(",") +
             QuotedStr(projectNo) + QStringLiteral(",") + QuotedStr(remark) + QStringLiteral(")"));
    q.ExecSQL();
}

double readBalance(TDMProject& dm, const QString& column, const QString& condition) {
    return ParseDecimal(dm.ReadFieldValue(QStringLiteral("StockList"), column, condition));
}

void execBalance(TDMProject& dm, const QString& statement) {
    dm.ASQLite3Query_KCZL.setSQL(statement);
    dm.ASQLite3Query_KCZL.ExecSQL();
}

// Moves the kind's total of the item's balance row in the current project by delta and
// recomputes the stock from the two totals as they are written. Numbers in general form,
// quoted or bare as the caller's statement has always written them.
void moveTotal(TDMProject& dm, const MovementKind& kind, const QString& itemNo, double delta,
               bool quoted) {
    const QString condition = balanceCondition(itemNo, CurrentProjectNo);
    const double totalIn = readBalance(dm, QStringLiteral("SLZRKL"), condition);
    const double totalOut = readBalance(dm, QStringLiteral("SLZCKL"), condition);
    const QString newTotal = FormatGeneral((kind.storageIn ? totalIn : totalOut) + delta);
    const double written = ParseDecimal(newTotal);
    const QString stock = FormatGeneral(kind.storageIn ? written - totalOut : totalIn - written);
    const auto value = [quoted](const QString& v) { return quoted ? QuotedStr(v) : v; };
    execBalance(dm, QStringLiteral("update StockList set SLKCL=") + value(stock) +
                        QStringLiteral(",") + kind.total + QStringLiteral("=") + value(newTotal) +
                        condition);
}

QString updateMovement(TDMProject& dm, const MovementKind& kind, const QString& recordNo,
                       const QString& itemNo, const QString& newQuantity,
                       const QString& oldQuantity, const QString& date, const QString& remark) {
    return dm.InTransaction(
        QStringLiteral("Update_") + kind.operationSuffix,
        QStringLiteral("项目") + kind.word + QStringLiteral("数据更新失败！"), [&] {
            TQuery& q = listQuery(dm, kind);
            q.setSQL(QStringLiteral("update ") + kind.table + QStringLiteral(" set ") +
                     kind.quantity + QStringLiteral("=") + QuotedStr(newQuantity) +
                     QStringLiteral(",") + kind.date + QStringLiteral("=") + QuotedStr(date) +
                     QStringLiteral(",") + kind.remark + QStringLiteral("=") + QuotedStr(remark) +
                     QStringLiteral(" where ") + kind.key + QStringLiteral("=") +
                     BareNumber(recordNo) + QStringLiteral(" "));
            q.ExecSQL();
            // A record removed meanwhile must not move the balance on its own.
            if (sqlite3_changes(dm.ASQLite3DB.handle()) == 0)
                throw TAppError(missingRecord(recordNo));
            const double oldQ = ParseDecimal(oldQuantity);
            const double newQ = ParseDecimal(newQuantity);
            const double d = std::fabs(oldQ - newQ);
            moveTotal(dm, kind, itemNo, oldQ < newQ ? d : -d, true);
        });
}

QString deleteMovement(TDMProject& dm, const MovementKind& kind, const QString& recordNo,
                       const QString& quantity, bool quotedBalance) {
    return dm.InTransaction(
        QStringLiteral("Delete_") + kind.operationSuffix,
        QStringLiteral("项目") + kind.word + QStringLiteral("数据删除失败！"), [&] {
            const QString record = BareNumber(recordNo);
            const QString itemNo =
                dm.ReadFieldValue(kind.table, kind.item,
                                  QStringLiteral(" where ") + kind.key + QStringLiteral("=") +
                                      record + QStringLiteral(" "));
            if (itemNo.isEmpty())
                throw TAppError(missingRecord(recordNo));
            TQuery& q = listQuery(dm, kind);
            q.setSQL(QStringLiteral("delete from ") + kind.table + QStringLiteral(" where ") +
                     kind.key + QStringLiteral("=") + record + QStringLiteral(" "));
            q.ExecSQL();
            moveTotal(dm, kind, itemNo, -ParseDecimal(quantity), quotedBalance);
        });
}

} // namespace

// ---- storage-in --------------------------------------------------------------------------

void TDMProject::Read_XMRK_Info(const QString& filter) {
    readList(*this, storageIn(), QStringLiteral("V_StockStorage"), filter);
}

QString TDMProject::Insert_XMRK(const QString& itemNo, const QString& quantity,
                                const QString& date, const QString& projectNo,
                                const QString& remark) {
    return InTransaction(QStringLiteral("Insert_XMRK"), QStringLiteral("项目入库数据添加失败！"),
                         [&] {
        insertMovement(*this, storageIn(), itemNo, quantity, date, projectNo, remark);
        ASQLite3Query_KCZL.Close();
        const QString condition = balanceCondition(itemNo, projectNo);
        // Without a count there is no telling whether the row exists: give up rather than
        // risk a second balance row for the item.
        const auto rows = ReadTableRecordCount(QStringLiteral("StockList"), condition);
        if (!rows)
            throw TAppError(QStringLiteral("库存记录数读取失败"));
        if (*rows <= 0) {
            const QString q = bareDecimal(quantity);
            execBalance(*this, QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH)values(") +
                                   BareNumber(itemNo) + QStringLiteral(",") + q + QStringLiteral(",") + q +
                                   QStringLiteral(",0,") + QuotedStr(projectNo) + QStringLiteral(")"));
            return;
        }
        const double q = ParseDecimal(quantity);
        const double stock = readBalance(*this, QStringLiteral("SLKCL"), condition);
        const double totalIn = readBalance(*this, QStringLiteral("SLZRKL"), condition);
        execBalance(*this, QStringLiteral("update StockList set SLKCL=") + FormatGeneral(stock + q) +
                               QStringLiteral(",SLZRKL=") + FormatGeneral(totalIn + q) + condition);
    });
}

QString TDMProject::Update_XMRK(const QString& recordNo, const QString& itemNo,
                                const QString& newQuantity, const QString& oldQuantity,
                                const QString& date, const QString& remark) {
    return updateMovement(*this, storageIn(), recordNo, itemNo, newQuantity, oldQuantity, date,
                          remark);
}

QString TDMProject::Delete_XMRK(const QString& recordNo, const QString& quantity) {
    return deleteMovement(*this, storageIn(), recordNo, quantity, false);
}

// ---- export-out --------------------------------------------------------------------------

void TDMProject::Read_XMCK_Info(const QString& filter) {
    readList(*this, exportOut(), QStringLiteral("V_StockExport"), filter);
}

QString TDMProject::Insert_XMCK(const QString& itemNo, const QString& quantity,
                                const QString& date, const QString& projectNo,
                                const QString& remark) {
    return InTransaction(QStringLiteral("Insert_XMCK"), QStringLiteral("项目出库数据添加失败！"),
                         [&] {
        insertMovement(*this, exportOut(), itemNo, quantity, date, projectNo, remark);
        ASQLite3Query_KCZL.Close();
        // An item never stored into the project has no balance row: its empty totals do not
        // convert and the export-out is rolled back with them.
        const QString condition = balanceCondition(itemNo, projectNo);
        const double totalIn = readBalance(*this, QStringLiteral("SLZRKL"), condition);
        const double totalOut = readBalance(*this, QStringLiteral("SLZCKL"), condition);
        const QString newTotalOut = FormatGeneral(totalOut + ParseDecimal(quantity));
        const QString stock = FormatGeneral(totalIn - ParseDecimal(newTotalOut));
        execBalance(*this, QStringLiteral("update StockList set SLKCL=") + stock +
                               QStringLiteral(",SLZCKL=") + newTotalOut + condition);
    });
}

QString TDMProject::Update_XMCK(const QString& recordNo, const QString& itemNo,
                                const QString& newQuantity, const QString& oldQuantity,
                                const QString& date, const QString& remark) {
    return updateMovement(*this, exportOut(), recordNo, itemNo, newQuantity, oldQuantity, date,
                          remark);
}

QString TDMProject::Delete_XMCK(const QString& recordNo, const QString& quantity) {
    return deleteMovement(*this, exportOut(), recordNo, quantity, true);
}
