// The stock count: counted quantities of the current project's items kept in StockCount /
// StockCountRow until the count is posted or discarded. Posting writes each difference as a
// storage-in (surplus) or export-out (shortage) through the movement writes, closes the count
// and keeps a line of it in StockCountHistory, all in one transaction.
#include "UDM_StockTake.h"
#include "UDM_CountRows.h"

#include "MovementWrites.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"

#include <QDate>
#include <QDateTime>
#include <sqlite3.h>

namespace {

struct OpenCount {
    QString number; // "" when none is in progress
    QString date;
};

// lock: on a server the count row stays locked until the transaction ends: " for key share"
// while a counted quantity goes into it, " for update" while it is posted or discarded, so a
// quantity is either in the count when it is posted or finds the count closed.
OpenCount openCount(TDbSession& dm, const QString& projectNo, const QString& lock = QString()) {
    TQuery q(dm.ASQLite3DB);
    q.setSQL(QStringLiteral("select PDXH, PDRQ from StockCount where PDHTBH=") + QuotedStr(projectNo) +
             lock);
    q.Open();
    if (q.RecordCount() == 0)
        return {};
    return {q.ValueText(0, 0), q.ValueText(0, 1)};
}

OpenCount requireOpenCount(TDbSession& dm, const QString& projectNo) {
    const OpenCount count = openCount(dm, projectNo, Dialect::ForUpdate(dm.ASQLite3DB.engine()));
    if (count.number.isEmpty())
        throw TAppError(QStringLiteral("当前项目没有进行中的盘点"));
    return count;
}

void requireProject(const QString& projectNo) {
    if (TrimText(projectNo).isEmpty())
        throw TAppError(QStringLiteral("没有当前使用项目，请先在项目管理中选择项目"));
}

void requireDate(const QString& date) {
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        throw TAppError(QStringLiteral("“%1”不是有效的盘点日期").arg(date));
}

void removeCount(TDbSession& dm, const QString& number) {
    dm.ASQLite3DB.exec(QStringLiteral("delete from StockCountRow where PDMPDXH=") + BareNumber(number));
    dm.ASQLite3DB.exec(QStringLiteral("delete from StockCount where PDXH=") + BareNumber(number));
    // Posted or discarded meanwhile (another copy of the program): never twice.
    if (dm.ASQLite3DB.changes() != 1)
        throw TAppError(QStringLiteral("该盘点已经结束"));
}

} // namespace

QString TStockCountData::StockTakeCountProblem(const QString& text) {
    const QString t = TrimText(text);
    if (t.isEmpty() || !OnlyDigitsAndPoints(t))
        return QStringLiteral("不是有效的数量");
    // Nothing found is a count too.
    try {
        if (TDecimal::parse(t).isZero())
            return QString();
    } catch (const EConvertError&) {
    }
    return QuantityProblem(t);
}

std::optional<TStockCountData::TStockTake> TStockCountData::Read_StockTake(const QString& projectNo) {
    TStockTake take;
    const auto failure = attempt([&] {
        const OpenCount count = openCount(*this, projectNo);
        take.countNo = count.number;
        take.date = count.date;
        // Items in stock, and whatever this count has counted (a stock that fell to 0 since).
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select v.SLJCKXH, v.SBMC, v.SBGG, v.SBDW, v.SLKCL, r.PDMSPSL "
                                "from V_StockList v left join StockCountRow r on r.PDMPDXH=") +
                 (count.number.isEmpty() ? QStringLiteral("-1") : count.number) +
                 QStringLiteral(" and r.PDMJCKXH=v.SLJCKXH where v.SLHTBH=") + QuotedStr(projectNo) +
                 QStringLiteral(" and (v.SLKCL>0 or r.PDMSPSL is not null) order by v.SLXH"));
        q.Open();
        take.rows.reserve(size_t(q.RecordCount()));
        for (int row = 0; row < q.RecordCount(); ++row)
            take.rows.push_back({q.ValueText(row, 0), q.ValueText(row, 1), q.ValueText(row, 2),
                                 q.ValueText(row, 3), q.ValueText(row, 4), q.ValueText(row, 5)});
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_StockTake"), QStringLiteral("盘点数据读取失败！"), *failure);
        return std::nullopt;
    }
    return take;
}

QString TStockCountData::Save_StockTakeCount(const QString& projectNo, const QString& itemNo,
                                        const QString& counted, const QString& date,
                                        const QString& countNo) {
    if (const QString refused = Refused(TRight::StockCount, QStringLiteral("Save_StockTakeCount")); !refused.isEmpty())
        return refused;
    return InTransaction(QStringLiteral("Save_StockTakeCount"), QStringLiteral("实盘数量保存失败！"), [&] {
        requireProject(projectNo);
        const QString item = BareNumber(itemNo);
        const QString value = TrimText(counted);
        const QString lock = Dialect::ForKeyShare(ASQLite3DB.engine());
        OpenCount count = openCount(*this, projectNo, lock);
        // The count the window shows was posted or discarded meanwhile: a quantity typed for it
        // belongs to no other count.
        if (!countNo.isEmpty() && count.number != countNo)
            throw TAppError(QStringLiteral("该盘点已由其他用户过账或放弃，刚填写的实盘数量没有保存；"
                                           "请关闭盘点窗口后重新打开。"));
        if (value.isEmpty()) {
            if (!count.number.isEmpty())
                ASQLite3DB.exec(QStringLiteral("delete from StockCountRow where PDMPDXH=") +
                                count.number + QStringLiteral(" and PDMJCKXH=") + item);
            return;
        }
        const QString problem = StockTakeCountProblem(value);
        if (!problem.isEmpty())
            throw TAppError(QStringLiteral("“%1”%2").arg(value, problem));
        // The first counted quantity opens the count, dated as the window shows it.
        if (count.number.isEmpty()) {
            requireDate(date);
            ASQLite3DB.exec(QStringLiteral("insert into StockCount(PDHTBH,PDRQ)values(") +
                            QuotedStr(projectNo) + QStringLiteral(",") + QuotedStr(date) +
                            QStringLiteral(")") + Dialect::OnConflictDoNothing(ASQLite3DB.engine()));
            if (ASQLite3DB.changes() > 0)
                count.number = QString::number(ASQLite3DB.lastInsertId());
            else // another storekeeper opened the count a moment ago: this quantity joins it
                count = openCount(*this, projectNo, lock);
            if (count.number.isEmpty())
                throw TAppError(QStringLiteral("盘点刚被其他用户结束，实盘数量没有保存，请再填写一次。"));
        }
        ASQLite3DB.exec(QStringLiteral("insert into StockCountRow(PDMPDXH,PDMJCKXH,PDMSPSL)values(") +
                        count.number + QStringLiteral(",") + item + QStringLiteral(",") +
                        QuotedStr(value) +
                        QStringLiteral(") on conflict(PDMPDXH,PDMJCKXH) do update set "
                                       "PDMSPSL=excluded.PDMSPSL"));
    });
}

QString TStockCountData::Save_StockTakeDate(const QString& projectNo, const QString& date) {
    if (const QString refused = Refused(TRight::StockCount, QStringLiteral("Save_StockTakeDate")); !refused.isEmpty())
        return refused;
    return InTransaction(QStringLiteral("Save_StockTakeDate"), QStringLiteral("盘点日期保存失败！"), [&] {
        requireDate(date);
        const OpenCount count = requireOpenCount(*this, projectNo);
        ASQLite3DB.exec(QStringLiteral("update StockCount set PDRQ=") + QuotedStr(date) +
                        QStringLiteral(" where PDXH=") + count.number);
    });
}

QString TStockCountData::Discard_StockTake(const QString& projectNo) {
    if (const QString refused = Refused(TRight::StockCount, QStringLiteral("Discard_StockTake")); !refused.isEmpty())
        return refused;
    return InTransaction(QStringLiteral("Discard_StockTake"), QStringLiteral("放弃盘点失败！"), [&] {
        removeCount(*this, requireOpenCount(*this, projectNo).number);
    });
}

QString TStockCountData::Post_StockTake(const QString& projectNo, TStockTakeResult* result) {
    if (const QString refused = Refused(TRight::StockCount, QStringLiteral("Post_StockTake")); !refused.isEmpty())
        return refused;
    TStockTakeResult done;
    const QString error =
        InTransaction(QStringLiteral("Post_StockTake"), QStringLiteral("生成盘点调整失败！"), [&] {
            requireProject(projectNo);
            const OpenCount count = requireOpenCount(*this, projectNo);
            done.date = count.date;
            const QString remark = QStringLiteral("盘点调整（%1）").arg(count.date);
            TQuery q(ASQLite3DB);
            // Only rows whose balance row is still there: a counted row of a deleted balance
            // (a file from before such deletes took the count's rows with them) would bring
            // the deleted balance back.
            q.setSQL(QStringLiteral("select r.PDMJCKXH, r.PDMSPSL, l.SLKCL, b.SBMC from StockCountRow r "
                                    "join StockList l on l.SLJCKXH=r.PDMJCKXH and l.SLHTBH=") +
                     QuotedStr(projectNo) +
                     QStringLiteral(" left join StockBase b on b.SBXH=r.PDMJCKXH where r.PDMPDXH=") +
                     count.number + QStringLiteral(" order by r.PDMXH"));
            q.Open();
            if (q.RecordCount() == 0)
                throw TAppError(QStringLiteral("没有填写任何实盘数量"));
            KeepCountSheet(count.number, projectNo);
            for (int row = 0; row < q.RecordCount(); ++row) {
                const QString item = q.ValueText(row, 0);
                const TDecimal counted = TDecimal::parse(q.ValueText(row, 1));
                // An item without a balance row any more has nothing on the books.
                const QString stored = q.ValueText(row, 2);
                const TDecimal book = stored.isEmpty() ? TDecimal() : TDecimal::parseStored(stored);
                const TDecimal difference = counted - book;
                if (difference.isZero())
                    continue;
                const bool surplus = !difference.isNegative();
                // Counted quantities are never negative, so a shortage never exceeds the book;
                // were it ever to, nothing is written.
                if (!surplus && -difference > book)
                    throw TAppError(QStringLiteral("“%1”的盘亏数量 %2 大于库存量 %3")
                                        .arg(q.ValueText(row, 3), (-difference).toString(),
                                             book.toString()));
                MovementWrites::Insert(*this, surplus, item, difference.abs().toString(), count.date,
                                       projectNo, remark);
                ++(surplus ? done.surplus : done.shortage);
            }
            done.rows = q.RecordCount();
            ASQLite3DB.exec(
                QStringLiteral("insert into StockCountHistory(PDLSHTBH,PDLSRQ,PDLSWPS,PDLSPYS,"
                               "PDLSPKS,PDLSSJ)values(%1,%2,%3,%4,%5,%6)")
                    .arg(QuotedStr(projectNo), QuotedStr(count.date))
                    .arg(done.rows)
                    .arg(done.surplus)
                    .arg(done.shortage)
                    .arg(QuotedStr(QDateTime::currentDateTime().toString(
                        QStringLiteral("yyyy-MM-dd hh:mm:ss")))));
            const qint64 history = ASQLite3DB.lastInsertId();
            AttachCountSheet(count.number, projectNo);
            removeCount(*this, count.number);
            LogOperation(QStringLiteral("盘点调整"), projectNo, QString::number(history), QString(),
                         RowText(QStringLiteral("StockCountHistory"),
                                 QStringLiteral("PDLSXH=%1").arg(history)));
        });
    if (error.isEmpty() && result)
        *result = done;
    if (error.isEmpty())
        emit Notifier.stockChanged(projectNo);
    return error;
}

void TStockCountData::Read_StockTakeHistory(TQuery& list, const QString& projectNo) {
    const auto failure = attempt([&] {
        list.setSQL(
            QStringLiteral("select PDLSXH, PDLSRQ, PDLSWPS, PDLSPYS, PDLSPKS, PDLSSJ from "
                           "StockCountHistory where PDLSHTBH=") +
            QuotedStr(projectNo) + QStringLiteral(" order by PDLSXH desc"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_StockTakeHistory"), QStringLiteral("盘点记录读取失败！"),
                      *failure);
}

// Compared as a number: the balance column holds numbers whether written quoted or bare.
void TStockCountData::Read_KCZLPD_Info(TQuery& list, const QString& projectNo,
                                       const TListSearch& search) {
    const auto failure = attempt([&] {
        const QString condition = SearchCondition(search);
        list.setSQL(QStringLiteral("select * from V_StockList where SLHTBH=") + QuotedStr(projectNo) +
                    QStringLiteral(" and SLKCL>0") +
                    (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
                    QStringLiteral(" order by SLXH"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_KCZLPD_Info"),
                      QStringLiteral("库存总览盘点读取数据错误！"), *failure);
}

bool TStockCountData::CountTablesPresent() { return CountRows::TablesPresent(ASQLite3DB); }
