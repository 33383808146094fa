#pragma once
// The stock of an item in a project at every date: receipts minus issues in date order. A
// day's receipts count before its issues (material that arrived in the morning can go out in
// the afternoon), so the stock a day ends with is the lowest it had that day; a stored date
// carrying a time belongs to its day.
#include "Decimal.h"
#include "SqlQuery.h"

#include <QString>
#include <optional>
#include <vector>

struct TNegativeStock {
    QString day;     // yyyy-MM-dd as stored (the first ten characters)
    TDecimal stock;  // what the stock would be at the end of that day
};

// The first day from fromDay on where the running stock of the stored movements, plus
// `change` from fromDay on (a write not made yet; zero when it is already in the tables),
// is below zero. One statement, read along the (project, item, date) indexes. Throws TDbError.
std::optional<TNegativeStock> FirstNegativeStock(TConnection& db, const QString& projectNo,
                                                 const QString& itemNo, const QString& fromDay,
                                                 const TDecimal& change = TDecimal());

// The same as a refusal: throws TAppError "该物品在<day>的库存将为负（<stock>），不能保存。".
// Every write that lowers a stock at a date calls it inside its transaction.
void RequireStockNeverNegative(TConnection& db, const QString& projectNo, const QString& itemNo,
                               const QString& fromDay, const TDecimal& change = TDecimal());

// The day of a stored date: its first ten characters.
QString StockDay(const QString& date);

// Every item and project whose movements took the stock below zero at some day, though it
// may end at or above zero (files written before the check existed): the first such day.
struct TNegativeHistory {
    QString projectNo;
    qint64 itemNo = 0;
    TNegativeStock first;
};
std::vector<TNegativeHistory> NegativeHistories(TConnection& db);
