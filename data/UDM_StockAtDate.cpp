// The stock of an item at every date, and the refusal of a write that would take it below zero
// at any of them (a back-dated issue, a receipt moved later or lowered, ...).
#include "UDM_StockAtDate.h"

#include "MaintenanceStmt.h"
#include "UDM.h"

#include <algorithm>
#include <string>
#include <unordered_map>

using Maintenance::detail::QuantityAt;

QString StockDay(const QString& date) { return date.left(10); }

std::optional<TNegativeStock> FirstNegativeStock(TConnection& db, const QString& projectNo,
                                                 const QString& itemNo, const QString& fromDay,
                                                 const TDecimal& change) {
    // Receipts (kind 0) and issues (kind 1) of the item in the project, by day; the order
    // within a day does not matter, as only the stock a day ends with is judged.
    TStatement s(db, QStringLiteral(
                         "select substr(SSRKRQ,1,10), 0, SSRKSL from StockStorage where SSHTBH=?1 "
                         "and SSJCKXH=?2 union all select substr(SECKRQ,1,10), 1, SECKSL from "
                         "StockExport where SEHTBH=?1 and SEJCKXH=?2 order by 1"));
    s.bind(1, projectNo);
    s.bind(2, qint64(BareNumber(itemNo).toLongLong()));
    const std::string from = fromDay.toStdString();
    TDecimal running;
    std::string day;
    bool haveDay = false, fromJudged = false;
    std::optional<TNegativeStock> found;
    // The stock at the end of a day from `from` on, the change not yet written included.
    const auto judge = [&](const std::string& d) {
        if (found || d < from)
            return;
        const TDecimal stock = running + change;
        if (stock.isNegative())
            found = TNegativeStock{QString::fromStdString(d), stock};
        fromJudged = true;
    };
    while (!found && s.step()) {
        std::string next = s.text(0);
        if (haveDay && next != day)
            judge(day);
        // The change's own day is judged even when nothing else moved on it.
        if (!fromJudged && next > from)
            judge(from);
        day = std::move(next);
        haveDay = true;
        const TDecimal q = QuantityAt(s, 2);
        running += s.int64(1) == 0 ? q : -q;
    }
    if (!found && haveDay)
        judge(day);
    if (!found && !fromJudged)
        judge(from);
    return found;
}

void RequireStockNeverNegative(TConnection& db, const QString& projectNo, const QString& itemNo,
                               const QString& fromDay, const TDecimal& change) {
    if (const auto negative = FirstNegativeStock(db, projectNo, itemNo, fromDay, change))
        throw TAppError(QStringLiteral("该物品在%1的库存将为负（%2），不能保存。")
                            .arg(negative->day, negative->stock.toString()));
}

std::vector<TNegativeHistory> NegativeHistories(TConnection& db) {
    struct Event {
        int day;
        TDecimal delta;
    };
    std::unordered_map<std::string, int> dayIds, projectIds;
    std::vector<std::string> days, projects;
    const auto idOf = [](std::unordered_map<std::string, int>& ids, std::vector<std::string>& names,
                         std::string text) {
        auto [it, added] = ids.try_emplace(text, int(names.size()));
        if (added)
            names.push_back(std::move(text));
        return it->second;
    };
    std::unordered_map<qint64, std::unordered_map<int, std::vector<Event>>> events;
    for (const bool in : {true, false}) {
        TStatement s(db, in ? QStringLiteral("select SSHTBH, SSJCKXH, substr(SSRKRQ,1,10), SSRKSL "
                                             "from StockStorage")
                            : QStringLiteral("select SEHTBH, SEJCKXH, substr(SECKRQ,1,10), SECKSL "
                                             "from StockExport"));
        while (s.step()) {
            const TDecimal q = QuantityAt(s, 3);
            events[s.int64(1)][idOf(projectIds, projects, s.text(0))].push_back(
                {idOf(dayIds, days, s.text(2)), in ? q : -q});
        }
    }
    // Days in their text order.
    std::vector<int> order(days.size()), rank(days.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return days[size_t(a)] < days[size_t(b)]; });
    for (size_t r = 0; r < order.size(); ++r)
        rank[size_t(order[r])] = int(r);

    std::vector<TNegativeHistory> out;
    for (auto& [item, byProject] : events)
        for (auto& [project, list] : byProject) {
            std::sort(list.begin(), list.end(), [&](const Event& a, const Event& b) {
                return rank[size_t(a.day)] < rank[size_t(b.day)];
            });
            TDecimal running;
            for (size_t i = 0; i < list.size(); ++i) {
                running += list[i].delta;
                const bool dayEnds = i + 1 == list.size() || list[i + 1].day != list[i].day;
                if (dayEnds && running.isNegative()) {
                    out.push_back({QString::fromStdString(projects[size_t(project)]), item,
                                   {QString::fromStdString(days[size_t(list[i].day)]), running}});
                    break;
                }
            }
        }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.projectNo != b.projectNo ? a.projectNo < b.projectNo : a.itemNo < b.itemNo;
    });
    return out;
}
