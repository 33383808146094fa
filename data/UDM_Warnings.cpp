// Safety stock: the limits are quantities kept as exact decimal text; the list compares and
// divides them as exact decimals, never as the engine's binary numbers.
#include "UDM_Warnings.h"

#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_StockTake.h"

#include <algorithm>
#include <vector>

namespace {

using Maintenance::detail::QuantityAt;

// ISO day text, used for both ends of the export-out range below; its string order is date order.
const QString kDay = QStringLiteral("yyyy-MM-dd");

// A null column comes back as a null QString, so callers can test isEmpty() for both null and
// empty text.
QString textAt(const TStatement& s, int column) {
    return s.isNull(column) ? QString() : s.qtext(column);
}

// One item of the project with limits, as the balance row and the catalogue have it.
struct LimitedItem {
    qint64 item = 0;
    QString name, model, unit;
    TDecimal stock;
    TWarningData::TStockLimit limit;
};

// The project's items that have limits and a balance row, by item number; names: with the
// catalogue's columns, searched by condition ("" for none).
std::vector<LimitedItem> readLimitedItems(TConnection& db, const QString& projectNo,
                                          bool names, const QString& condition = QString()) {
    // A file whose schema additions failed (full disk, a read-only server role) has no limits:
    // the overview and the status bar go on without them rather than fail at every read.
    if (!Dialect::HasTable(db, QStringLiteral("StockLimit")))
        return {};
    // Columns 0 to 3 are fixed and 4 to 6 exist only with names. The inner join with StockList
    // drops limits whose balance row is gone. The left join keeps an item missing from the
    // catalogue, with empty names. The condition is appended as raw SQL after the project filter.
    TStatement s(db, QStringLiteral("select L.YJJCKXH, L.YJZD, L.YJZG, S.SLKCL") +
                         (names ? QStringLiteral(", B.SBMC, B.SBGG, B.SBDW") : QString()) +
                         QStringLiteral(" from StockLimit L join StockList S on "
                                        "S.SLJCKXH=L.YJJCKXH and S.SLHTBH=L.YJHTBH") +
                         (names ? QStringLiteral(" left join StockBase B on B.SBXH=L.YJJCKXH")
                                : QString()) +
                         QStringLiteral(" where L.YJHTBH=?1") +
                         (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
                         QStringLiteral(" order by L.YJJCKXH"));
    s.bind(1, projectNo);
    std::vector<LimitedItem> items;
    while (s.step()) {
        LimitedItem it;
        it.item = s.int64(0);
        it.limit.minimum = TDecimal::parseStored(textAt(s, 1));
        // A null or empty YJZG leaves maximum absent, so the item has no upper bound.
        if (!s.isNull(2) && !textAt(s, 2).isEmpty())
            it.limit.maximum = TDecimal::parseStored(textAt(s, 2));
        // A null balance counts as a default TDecimal, the same value that stands for "no use"
        // later on.
        it.stock = s.isNull(3) ? TDecimal() : QuantityAt(s, 3);
        if (names) {
            it.name = textAt(s, 4);
            it.model = textAt(s, 5);
            it.unit = textAt(s, 6);
        }
        items.push_back(std::move(it));
    }
    return items;
}

// A limit as typed: "" when it is a quantity or 0, else why not (with the limit's name).
QString limitProblem(const QString& caption, const QString& text) {
    const QString t = TrimText(text);
    // A negative text that parses gets the specific message, e.g. "-3" gives "最低库存不能小于0！". One
    // that does not parse, e.g. "-x", falls through to the general quantity check.
    if (t.startsWith(QLatin1Char('-'))) {
        try {
            TDecimal::parse(t);
            return caption + QStringLiteral("不能小于0！");
        } catch (const EConvertError&) {
        }
    }
    // Limits follow the same quantity rules as stock-take counts, and the message is wrapped with
    // the caption and the text as typed.
    const QString problem = TStockCountData::StockTakeCountProblem(t);
    return problem.isEmpty() ? QString() : QStringLiteral("%1“%2”%3！").arg(caption, t, problem);
}

} // namespace

// The maximum is checked only after the minimum passes, and the comparison runs only when both
// passed, so its parse calls see valid text. Min "5" with max "3" is refused, while an equal max
// and min is allowed.
QString TWarningData::StockLimitProblem(const QString& minimum, const QString& maximum) {
    if (TrimText(minimum).isEmpty())
        return QStringLiteral("请输入最低库存！");
    QString problem = limitProblem(QStringLiteral("最低库存"), minimum);
    if (problem.isEmpty() && !TrimText(maximum).isEmpty())
        problem = limitProblem(QStringLiteral("最高库存"), maximum);
    if (problem.isEmpty() && !TrimText(maximum).isEmpty() &&
        TDecimal::parse(TrimText(maximum)) < TDecimal::parse(TrimText(minimum)))
        problem = QStringLiteral("最高库存不能小于最低库存！");
    return problem;
}

QString TWarningData::Save_StockLimits(const QString& projectNo, const QStringList& itemNos,
                                       const QString& minimum, const QString& maximum) {
    // Limits belong to the stock's keeping: whoever may record movements may set them.
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Save_StockLimits"));
        !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Save_StockLimits"), QStringLiteral("库存预警设置失败！"), [&] {
        // The check is repeated inside the transaction, and its TAppError becomes the returned
        // text, with nothing written.
        const QString problem = StockLimitProblem(minimum, maximum);
        if (!problem.isEmpty())
            throw TAppError(problem);
        // Kept in their shortest exact form: "10.50" and "10.5" are one limit.
        const QString low = TDecimal::parse(TrimText(minimum)).toString();
        const QString high =
            TrimText(maximum).isEmpty() ? QString() : TDecimal::parse(TrimText(maximum)).toString();
        TStatement present(ASQLite3DB, QStringLiteral("select count(*) from StockList where "
                                                      "SLHTBH=?1 and SLJCKXH=?2"));
        TStatement keep(ASQLite3DB,
                        QStringLiteral("insert into StockLimit(YJHTBH,YJJCKXH,YJZD,YJZG) "
                                       "values(?1,?2,?3,?4) on conflict (YJHTBH,YJJCKXH) do "
                                       "update set YJZD=excluded.YJZD, YJZG=excluded.YJZG"));
        // Both statements are prepared once and reset for each item. Any item without a balance
        // row aborts the whole transaction, so no item of the list keeps the new limits.
        for (const QString& itemNo : itemNos) {
            // A text that yields no number becomes 0 through toLongLong(). The presence check then
            // fails for it unless item 0 has a balance row.
            const qint64 item = BareNumber(itemNo).toLongLong();
            // Limits belong to the items the project keeps: a removed row takes none.
            present.reset();
            present.bind(1, projectNo);
            present.bind(2, item);
            if (!present.step() || present.int64(0) == 0)
                throw TAppError(QStringLiteral("序号为 %1 的物品不在该项目的库存中").arg(itemNo));
            keep.reset();
            keep.bind(1, projectNo);
            keep.bind(2, item);
            keep.bind(3, low);
            // With no maximum, NULL is written, which overwrites an earlier maximum through the
            // upsert.
            if (high.isEmpty())
                keep.bindNull(4);
            else
                keep.bind(4, high);
            keep.step();
        }
    });
    // stockChanged fires only after a committed write, so views refresh the status bar's count.
    if (error.isEmpty())
        emit Notifier.stockChanged(projectNo);
    return error;
}

QString TWarningData::Clear_StockLimits(const QString& projectNo, const QStringList& itemNos) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Clear_StockLimits"));
        !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Clear_StockLimits"), QStringLiteral("库存预警清除失败！"), [&] {
        // Removing a limit that does not exist deletes nothing and is no error. Items are not
        // checked against the balance rows here.
        TStatement drop(ASQLite3DB,
                        QStringLiteral("delete from StockLimit where YJHTBH=?1 and YJJCKXH=?2"));
        for (const QString& itemNo : itemNos) {
            drop.reset();
            drop.bind(1, projectNo);
            drop.bind(2, BareNumber(itemNo).toLongLong());
            drop.step();
        }
    });
    if (error.isEmpty())
        emit Notifier.stockChanged(projectNo);
    return error;
}

std::optional<std::unordered_map<qint64, TWarningData::TStockLimit>>
TWarningData::Read_StockLimits(const QString& projectNo, int* belowMinimum) {
    std::unordered_map<qint64, TStockLimit> limits;
    int below = 0;
    // A missing StockLimit table yields an empty map, not a failure.
    const auto failure = attempt([&] {
        const std::vector<LimitedItem> items = readLimitedItems(ASQLite3DB, projectNo, false);
        limits.reserve(items.size());
        for (const LimitedItem& it : items) {
            limits.emplace(it.item, it.limit);
            // Only items with a balance row are counted, because readLimitedItems joins StockList.
            below += it.limit.compare(it.stock) < 0 ? 1 : 0;
        }
    });
    // The count is written before the failure check, so on failure it holds whatever was counted
    // until then.
    if (belowMinimum)
        *belowMinimum = below;
    if (failure) {
        ReportFailure(QStringLiteral("Read_StockLimits"), QStringLiteral("库存预警读取数据错误！"),
                      *failure);
        return std::nullopt;
    }
    return limits;
}

std::optional<std::optional<TWarningData::TStockLimit>>
TWarningData::Read_StockLimit(const QString& projectNo, const QString& itemNo) {
    std::optional<TStockLimit> limit;
    const auto failure = attempt([&] {
        // Unlike the list, this read has no StockList join, so a limit whose balance row is gone
        // is still returned.
        if (!Dialect::HasTable(ASQLite3DB, QStringLiteral("StockLimit")))
            return;
        TStatement s(ASQLite3DB, QStringLiteral("select YJZD, YJZG from StockLimit where "
                                                "YJHTBH=?1 and YJJCKXH=?2"));
        s.bind(1, projectNo);
        s.bind(2, BareNumber(itemNo).toLongLong());
        if (s.step()) {
            limit.emplace();
            limit->minimum = TDecimal::parseStored(textAt(s, 0));
            if (!textAt(s, 1).isEmpty())
                limit->maximum = TDecimal::parseStored(textAt(s, 1));
        }
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_StockLimit"), QStringLiteral("库存预警读取数据错误！"),
                      *failure);
        return std::nullopt;
    }
    return limit;
}

bool TWarningData::Read_StockWarnings(TQuery& list, const QString& projectNo,
                                      const TListSearch& search, const QDate& today) {
    const auto failure = attempt([&] {
        list.Close();
        TConnection& db = ASQLite3DB;
        std::vector<LimitedItem> items = readLimitedItems(db, projectNo, true, SearchCondition(search));
        // Items within their limits are dropped. Every item left compares as -1 or 1.
        std::erase_if(items, [](const LimitedItem& it) { return it.limit.compare(it.stock) == 0; });
        // Below the minimum first: those are the ones to order.
        std::stable_sort(items.begin(), items.end(), [](const LimitedItem& a, const LimitedItem& b) {
            return a.limit.compare(a.stock) < b.limit.compare(b.stock);
        });
        // With kUseDays = 30 this starts 29 days back, so today is the 30th day. The exclusive end
        // of tomorrow keeps all of today, even for dates stored with a time.
        const QString from = today.addDays(1 - kUseDays).toString(kDay);
        const QString toExclusive = today.addDays(1).toString(kDay);
        TStatement lastIn(db, QStringLiteral("select max(SSRKRQ) from StockStorage where "
                                             "SSHTBH=?1 and SSJCKXH=?2"));
        // The project's use of the days in one pass over its export-outs of those days (the
        // project/date index): a walk per listed item cost seconds when thousands warn.
        std::unordered_map<qint64, TDecimal> used;
        // One pass sums every item's export-outs. Items not listed are summed too but never looked
        // up.
        if (!items.empty()) {
            TStatement s(db, QStringLiteral("select SEJCKXH, SECKSL from StockExport where "
                                            "SEHTBH=?1 and SECKRQ>=?2 and SECKRQ<?3"));
            s.bind(1, projectNo);
            s.bind(2, from);
            s.bind(3, toExclusive);
            while (s.step())
                used[s.int64(0)] += QuantityAt(s, 1);
        }
        constexpr auto field = &FieldDef::Computed;
        // Thirteen columns, and the loop must append exactly thirteen cells per item in this
        // order. OpenRows reads the cells row by row.
        std::vector<FieldDef> fields{
            field("SBXH", "INTEGER", FieldType::Integer), field("SBMC", "TEXT", FieldType::Text),
            field("SBGG", "TEXT", FieldType::Text),       field("SBDW", "TEXT", FieldType::Text),
            field("KCL", "REAL", FieldType::Float),       field("ZDKC", "REAL", FieldType::Float),
            field("ZGKC", "REAL", FieldType::Float),      field("QKL", "REAL", FieldType::Float),
            field("CCL", "REAL", FieldType::Float),       field("ZJRK", "TEXT", FieldType::Text),
            field("RJYL", "REAL", FieldType::Float),      field("KYTS", "INTEGER", FieldType::Integer),
            field("YJLX", "TEXT", FieldType::Text)};
        TCellStore cells = list.TakeCells();
        // Decimals stay exact up to here and become doubles only for the REAL display columns.
        const auto quantity = [](const TDecimal& value) { return QVariant(value.storedDouble()); };
        for (const LimitedItem& it : items) {
            lastIn.reset();
            lastIn.bind(1, projectNo);
            lastIn.bind(2, it.item);
            // max() always returns a row, and a null result leaves the date cell empty. left(10)
            // keeps the day part of a stored date and time.
            const QString lastDate = lastIn.step() ? textAt(lastIn, 0) : QString();
            const auto found = used.find(it.item);
            const TDecimal use = found == used.end() ? TDecimal() : found->second;
            const bool below = it.limit.compare(it.stock) < 0;
            cells.emplace_back(it.item);
            cells.emplace_back(it.name);
            cells.emplace_back(it.model);
            cells.emplace_back(it.unit);
            cells.emplace_back(quantity(it.stock));
            cells.emplace_back(quantity(it.limit.minimum));
            cells.emplace_back(it.limit.maximum ? quantity(*it.limit.maximum) : QVariant());
            // Items that are not below must be above, and that requires a maximum, so the
            // dereference at the excess cell has a value. With min 10 and stock 4 the shortfall is
            // 6; with max 50 and stock 62 the excess is 12.
            cells.emplace_back(below ? quantity(it.limit.minimum - it.stock) : QVariant());
            cells.emplace_back(below ? QVariant() : quantity(it.stock - *it.limit.maximum));
            cells.emplace_back(lastDate.isEmpty() ? QVariant() : QVariant(lastDate.left(10)));
            // The average uses three decimal places: 45 used over 30 days gives 1.500.
            cells.emplace_back(quantity(use.dividedBy(kUseDays, 3)));
            // Days at the average use: whole days, none left once the stock is gone.
            if (use.isZero() || use.isNegative())
                cells.emplace_back(QVariant());
            else
                cells.emplace_back(it.stock.isNegative() ? qint64(0)
                                                         : it.stock.wholeTimes(kUseDays, use));
            cells.emplace_back(below ? QStringLiteral("低于最低库存") : QStringLiteral("高于最高库存"));
        }
        list.OpenRows(std::move(fields), std::move(cells));
    });
    // A failure before OpenRows leaves the list closed by the Close at the start, with no rows.
    if (failure) {
        ReportFailure(QStringLiteral("Read_StockWarnings"), QStringLiteral("库存预警读取数据错误！"),
                      *failure);
        return false;
    }
    return true;
}
