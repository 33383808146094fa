// The moving weighted average: one walk over an item's movements in a project, kept in
// MovementCost for the documents and re-walked whenever a price or a document changes them.
#include "UDM_Costs.h"

#include "MaintenanceStmt.h"
#include "UDM_StockAtDate.h"

#include <map>

using Maintenance::detail::QuantityAt;

namespace Costs {

namespace {

constexpr int kCents = 2;

TDecimal one() { return TDecimal::parse(QStringLiteral("1")); }

// The movements written for a count post carry this remark (UDM_StockTake.cpp).
bool isCountAdjustment(const QString& remark) {
    return remark.startsWith(QStringLiteral("盘点调整（"));
}

} // namespace

std::optional<TDecimal> TStockValue::average(int decimals) const {
    if (quantity.isZero() || quantity.isNegative())
        return std::nullopt;
    return amount.timesRatio(one(), quantity, decimals);
}

std::vector<TDecimal> Walk(const std::vector<TMove>& moves, TStockValue& s) {
    std::vector<TDecimal> out(moves.size());
    std::map<qint64, size_t> issueAt; // an issue's number -> its place, for the 退料 after it
    // q at the current average; at the last known one when there is no stock.
    const auto atAverage = [&](const TDecimal& q) {
        if (s.quantity.isNegative() || s.quantity.isZero())
            return s.lastQuantity.isZero() ? TDecimal()
                                           : q.timesRatio(s.lastAmount, s.lastQuantity, kCents);
        return q.timesRatio(s.amount, s.quantity, kCents);
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        const TMove& m = moves[i];
        TDecimal amount;
        using R = TMove::Rule;
        if (m.in) {
            switch (m.rule) {
            case R::Priced:
                amount = m.price ? m.quantity.timesRatio(*m.price, one(), kCents) : TDecimal();
                break;
            case R::Fixed:
                amount = m.fixed;
                break;
            case R::ReturnIn: {
                const auto it = issueAt.find(m.source);
                if (it == issueAt.end()) {
                    amount = atAverage(m.quantity);
                } else {
                    const TMove& issue = moves[it->second];
                    amount = m.quantity == issue.quantity
                                 ? out[it->second]
                                 : m.quantity.timesRatio(out[it->second], issue.quantity, kCents);
                }
                break;
            }
            case R::AtAverage:
                amount = atAverage(m.quantity);
                break;
            default: // Unpriced
                break;
            }
            s.quantity += m.quantity;
            s.amount += amount;
        } else {
            const TDecimal after = s.quantity - m.quantity;
            // Nothing is lost to rounding: the line that empties the stock takes what is left.
            if (after.isZero())
                amount = s.amount;
            else if (m.rule == R::ReturnOut && m.price)
                amount = m.quantity.timesRatio(*m.price, one(), kCents);
            else
                amount = atAverage(m.quantity);
            issueAt[m.no] = i;
            s.quantity = after;
            s.amount -= amount;
        }
        out[i] = amount;
        if (!s.quantity.isZero() && !s.quantity.isNegative()) {
            s.lastQuantity = s.quantity;
            s.lastAmount = s.amount;
        }
    }
    return out;
}

namespace {

// The stored movements of the project (of one item, or all of them by item), in costing
// order, with their rules; each item's moves go to `add`.
template <typename Add>
void readMoves(TDbSession& dm, const QString& projectNo, const QString* itemNo, Add&& add) {
    // Receipts (kind 0) before issues (kind 1) within a day, then by number. A storage-in that
    // is a transfer's half comes in at the stored cost of the export-out it is linked to; a
    // 退货 goes out at the price of the receipt it returns (at its own price without one).
    const QString oneItem = QStringLiteral(" and SSJCKXH=?2"), oneItemOut = QStringLiteral(" and SEJCKXH=?2");
    TStatement s(dm.ASQLite3DB, QStringLiteral(
        "select 0, SSXH, substr(SSRKRQ,1,10), SSRKSL, SSBZ, c.CBDJ, d.DJLX, c.CBYXH, "
        "o.SEHTBH, p.CBJE, c.CBJE, SSJCKXH from StockStorage "
        "left join MovementCost c on c.CBLX='S' and c.CBJLXH=SSXH "
        "left join MaterialDocument d on d.DJXH=c.CBDJXH "
        "left join StockTransfer t on t.DBSSXH=SSXH "
        "left join StockExport o on o.SEXH=t.DBSEXH "
        "left join MovementCost p on p.CBLX='E' and p.CBJLXH=t.DBSEXH "
        "where SSHTBH=?1") + (itemNo ? oneItem : QString()) + QStringLiteral(
        " union all select 1, SEXH, substr(SECKRQ,1,10), SECKSL, SEBZ, coalesce(r.CBDJ, c.CBDJ), d.DJLX, c.CBYXH, "
        "i.SSHTBH, null, c.CBJE, SEJCKXH from StockExport "
        "left join MovementCost c on c.CBLX='E' and c.CBJLXH=SEXH "
        "left join StockTransfer t on t.DBSEXH=SEXH "
        "left join StockStorage i on i.SSXH=t.DBSSXH "
        "left join MaterialDocument d on d.DJXH=c.CBDJXH "
        "left join MovementCost r on r.CBLX='S' and r.CBJLXH=c.CBYXH "
        "where SEHTBH=?1") + (itemNo ? oneItemOut : QString()) + QStringLiteral(
        " order by 12, 3, 1, 2"));
    s.bind(1, projectNo);
    if (itemNo)
        s.bind(2, qint64(BareNumber(*itemNo).toLongLong()));
    std::vector<TMove> moves;
    qint64 item = 0;
    using R = TMove::Rule;
    while (s.step()) {
        if (s.int64(11) != item && !moves.empty()) {
            add(item, std::move(moves));
            moves.clear();
        }
        item = s.int64(11);
        TMove m;
        m.in = s.int64(0) == 0;
        m.no = s.int64(1);
        m.day = s.qtext(2);
        m.quantity = QuantityAt(s, 3);
        const QString price = s.isNull(5) ? QString() : s.qtext(5);
        if (!price.isEmpty())
            m.price = TDecimal::parseStored(price);
        const QString kind = s.qtext(6);
        m.otherProject = s.isNull(8) ? QString() : s.qtext(8);
        if (!s.isNull(10))
            m.stored = s.qtext(10);
        if (m.in) {
            if (!m.otherProject.isEmpty()) {
                m.rule = R::Fixed;
                m.costKnown = !s.isNull(9);
                m.fixed = m.costKnown ? TDecimal::parseStored(s.qtext(9)) : TDecimal();
            } else if (kind == QLatin1String("TL")) {
                m.rule = R::ReturnIn;
                m.source = s.isNull(7) ? 0 : s.int64(7);
            } else if (m.price) {
                m.rule = R::Priced;
            } else {
                m.rule = isCountAdjustment(s.qtext(4)) ? R::AtAverage : R::Unpriced;
            }
        } else {
            m.rule = kind == QLatin1String("TH") ? R::ReturnOut : R::Issue;
        }
        moves.push_back(std::move(m));
    }
    if (!moves.empty())
        add(item, std::move(moves));
}

} // namespace

std::vector<TMove> ReadMoves(TDbSession& dm, const QString& projectNo, const QString& itemNo) {
    std::vector<TMove> out;
    readMoves(dm, projectNo, &itemNo, [&](qint64, std::vector<TMove>&& moves) { out = std::move(moves); });
    return out;
}

std::map<qint64, std::vector<TMove>> ReadProjectMoves(TDbSession& dm, const QString& projectNo) {
    std::map<qint64, std::vector<TMove>> out;
    readMoves(dm, projectNo, nullptr,
              [&](qint64 item, std::vector<TMove>&& moves) { out[item] = std::move(moves); });
    return out;
}

TPeriodAmounts PeriodAmounts(const std::vector<TMove>& moves, const QString& first,
                             const QString& last) {
    TStockValue state;
    TPeriodAmounts out;
    out.amounts = Walk(moves, state);
    for (size_t i = 0; i < moves.size(); ++i) {
        const TMove& m = moves[i];
        const TDecimal& a = out.amounts[i];
        if (m.day < first)
            out.opening += m.in ? a : -a;
        else if (m.day <= last)
            (m.in ? out.in : out.out) += a;
    }
    out.closing = out.opening + out.in - out.out;
    return out;
}

namespace {

void recost(TDbSession& dm, const QString& projectNo, const QString& itemNo,
            const QString& fromDay, int depth) {
    // A chain of transfers back and forth ends somewhere; a loop of them would not.
    if (depth > 16)
        throw TAppError(QStringLiteral("调拨链过长，无法计算成本"));
    std::vector<TMove> moves = ReadMoves(dm, projectNo, itemNo);
    // A transfer in whose export-out was never costed (written by the transfer window): the
    // sending project is walked first.
    bool walkedSenders = false;
    for (const TMove& m : moves)
        if (m.in && !m.otherProject.isEmpty() && !m.costKnown) {
            recost(dm, m.otherProject, itemNo, QString(), depth + 1);
            walkedSenders = true;
        }
    if (walkedSenders)
        moves = ReadMoves(dm, projectNo, itemNo);
    TStockValue state;
    const std::vector<TDecimal> amounts = Walk(moves, state);
    TStatement upsert(dm.ASQLite3DB, QStringLiteral(
        "insert into MovementCost(CBLX,CBJLXH,CBJE) values(?1,?2,?3) on conflict(CBLX,CBJLXH) "
        "do update set CBJE=excluded.CBJE"));
    std::vector<const TMove*> changedTransfersOut;
    for (size_t i = 0; i < moves.size(); ++i) {
        const TMove& m = moves[i];
        if (m.day < fromDay)
            continue;
        const QString text = amounts[i].toFixed(kCents);
        if (m.stored == text)
            continue;
        upsert.reset();
        upsert.bind(1, m.in ? QStringLiteral("S") : QStringLiteral("E"));
        upsert.bind(2, m.no);
        upsert.bind(3, text);
        upsert.step();
        if (!m.in && !m.otherProject.isEmpty())
            changedTransfersOut.push_back(&m);
    }
    // Transfers out whose cost changed: the receiving project's item from that day on.
    for (const TMove* m : changedTransfersOut)
        recost(dm, m->otherProject, itemNo, m->day, depth + 1);
}

} // namespace

void Recost(TDbSession& dm, const QString& projectNo, const QString& itemNo,
            const QString& fromDay) {
    recost(dm, projectNo, itemNo, StockDay(fromDay), 0);
}

TStockValue ValueAt(TDbSession& dm, const QString& projectNo, const QString& itemNo,
                    const QString& day) {
    std::vector<TMove> moves = ReadMoves(dm, projectNo, itemNo);
    const QString last = StockDay(day);
    if (!last.isEmpty())
        std::erase_if(moves, [&](const TMove& m) { return m.day > last; });
    TStockValue state;
    Walk(moves, state);
    return state;
}

QString PriceProblem(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    if (!OnlyDigitsAndPoints(t) || t.count(QLatin1Char('.')) > 1 || t == QLatin1String("."))
        return QStringLiteral("不是有效的单价");
    const int point = int(t.indexOf(QLatin1Char('.')));
    if (point >= 0 && t.size() - point - 1 > 6)
        return QStringLiteral("单价最多6位小数");
    if (t.size() > 20)
        return QStringLiteral("单价超出范围");
    return QString();
}

} // namespace Costs
