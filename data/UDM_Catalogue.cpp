// The stock catalogue (table StockBase): its list and the single-item writes. The batch
// import from a workbook is in UDM_Import.cpp.
#include "UDM.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_CountRows.h"

namespace {

// Every quantity already recorded for an item is in its unit: a new unit would silently turn
// 21.4 吨 into 21.4 kg. Name, model and remark stay correctable.
void requireSameUnitWhileUsed(TDMProject& dm, const QString& number, const QString& unit) {
    const QString item = BareNumber(number);
    TQuery q(dm.ASQLite3DB);
    q.setSQL(QStringLiteral("select SBDW from StockBase where SBXH=") + item +
             Dialect::ForUpdate(dm.ASQLite3DB.engine()));
    q.Open();
    if (q.RecordCount() == 0 || TrimText(q.ValueText(0, 0)) == TrimText(unit))
        return;
    const auto rows = [&](const char* table, const char* column) {
        return dm.ASQLite3DB.scalarInt(QStringLiteral("select count(*) from %1 where %2=%3")
                                           .arg(QLatin1String(table), QLatin1String(column), item))
            .value_or(0);
    };
    const qint64 movements = rows("StockStorage", "SSJCKXH") + rows("StockExport", "SEJCKXH");
    const qint64 balances = rows("StockList", "SLJCKXH");
    if (movements > 0)
        throw TAppError(QStringLiteral("该物品已有%1条出入库记录，不能修改单位；名称、规格型号和备注仍可修改。")
                            .arg(movements));
    if (balances > 0)
        throw TAppError(QStringLiteral("该物品已有%1条库存记录，不能修改单位；名称、规格型号和备注仍可修改。")
                            .arg(balances));
}

} // namespace

// ---- list and single-item writes ---------------------------------------------------------

void TDMProject::Read_JCK_Info(const QString& filter) {
    const auto failure = attempt([&] {
        ASQLite3Query_JCK.setSQL(QStringLiteral("select * from StockBase ") + filter +
                                 QStringLiteral(" order by SBXH"));
        ASQLite3Query_JCK.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_JCK_Info"), QStringLiteral("基础库数据获取失败！"),
                      *failure);
}

QString TDMProject::Insert_JCK(const QString& number, const QString& name, const QString& model,
                               const QString& unit, const QString& remark, QString* numberTaken) {
    QString current = number;
    const auto failure = attempt([&] {
        // Two users adding at once were both offered the same free number: the one who comes
        // second takes the next. Twenty rounds cover a burst of adds; the key itself keeps
        // every number unique whatever happens.
        for (int round = 0;; ++round) {
            // A failed number allocation hands over "0": storing it would give the item a
            // number outside the catalogue's numbering, so it is refused like any unusable
            // number.
            if (ParseIntDef(current, 0) <= 0)
                throw EConvertError(QStringLiteral("“%1”不是有效的序号").arg(current));
            ASQLite3Query_JCK.setSQL(
                QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ)values(") +
                QuotedStr(current) + QLatin1Char(',') + QuotedStr(name) + QLatin1Char(',') +
                QuotedStr(model) + QLatin1Char(',') + QuotedStr(unit) + QLatin1Char(',') +
                QuotedStr(remark) + QLatin1Char(')'));
            try {
                ASQLite3Query_JCK.ExecSQL();
                return;
            } catch (const TDbError& e) {
                if (!numberTaken || !e.duplicateKey() || round >= 19)
                    throw;
                // Only the number's own duplicate is retried.
                if (ASQLite3DB.scalarInt(QStringLiteral("select count(*) from StockBase where SBXH=?1"),
                                         {ParseIntDef(current, 0)})
                        .value_or(0) == 0)
                    throw;
                // GetID's reads may straddle another user's add and offer the taken number
                // again: the next round then asks once more.
                current = GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString());
            }
        }
    });
    if (failure) {
        ReportFailure(QStringLiteral("Insert_JCK"), QStringLiteral("基础库数据添加失败！"),
                      *failure);
        return *failure;
    }
    if (numberTaken)
        *numberTaken = current;
    return QString();
}

QString TDMProject::Update_JCK(const QString& number, const QString& name, const QString& model,
                               const QString& unit, const QString& remark) {
    return InTransaction(QStringLiteral("Update_JCK"), QStringLiteral("基础库数据更新失败！"), [&] {
        requireSameUnitWhileUsed(*this, number, unit);
        ASQLite3Query_JCK.setSQL(QStringLiteral("update StockBase set SBMC=") + QuotedStr(name) +
                                 QStringLiteral(",SBGG=") + QuotedStr(model) +
                                 QStringLiteral(",SBDW=") + QuotedStr(unit) +
                                 QStringLiteral(",SBBZ=") + QuotedStr(remark) +
                                 QStringLiteral(" where SBXH=") + BareNumber(number) +
                                 QStringLiteral(" "));
        ASQLite3Query_JCK.ExecSQL();
    });
}

QString TDMProject::Delete_JCK(const QString& number) {
    return InTransaction(QStringLiteral("Delete_JCK"), QStringLiteral("基础库数据删除失败！"), [&] {
        const QString item = BareNumber(number);
        // The window checked that the item is unused before asking; another storekeeper may
        // have stored it since. Locked first, so a movement write of the item waits for the
        // delete and then finds it gone, and the check below sees every earlier one.
        ASQLite3DB.countRows(QStringLiteral("select 1 from StockBase where SBXH=") + item +
                             Dialect::ForUpdate(ASQLite3DB.engine()));
        if (ASQLite3DB.countRows(QStringLiteral("select 1 from StockList where SLJCKXH=") + item +
                                 QStringLiteral(" union all select 1 from StockStorage where SSJCKXH=") +
                                 item +
                                 QStringLiteral(" union all select 1 from StockExport where SEJCKXH=") +
                                 item + QStringLiteral(" limit 1")) > 0)
            throw TAppError(QStringLiteral("该物品已有库存或出入库记录（可能是其他用户刚刚录入的），"
                                           "不能删除"));
        ASQLite3Query_JCK.setSQL(QStringLiteral("delete from StockBase where SBXH=") + item +
                                 QStringLiteral(" "));
        ASQLite3Query_JCK.ExecSQL();
        CountRows::ForgetItem(ASQLite3DB, number);
    });
}
