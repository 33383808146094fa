#pragma once
// What the material of a project cost: the moving weighted average per item and project over
// its movements in order (day; within a day receipts before issues, as the stock check
// counts them; then number). Receipts come in at their price (one without a price at 0), a
// count's surplus at the current average, a transfer at the cost it left the other project
// with, a 退料 at the cost of the issue it returns; issues, shortages and transfers out go
// out at the average, a 退货 at the price its receipt came in with. Amounts are rounded half
// up to the 分 per line; the average is kept exact as amount / quantity, and the line that
// empties the stock takes exactly the amount left.
#include "Decimal.h"
#include "UDM_Session.h"

#include <optional>
#include <vector>

namespace Costs {

// One movement as costing sees it.
struct TMove {
    enum class Rule {
        Priced,    // in at quantity × price
        Unpriced,  // in at 0 (a receipt nobody priced yet)
        AtAverage, // in at the current average (a count's surplus)
        Fixed,     // in at a given amount (a transfer in)
        ReturnIn,  // in at the cost per unit of the issue `source` (a 退料)
        Issue,     // out at the average (issues, shortages, transfers out)
        ReturnOut, // out at quantity × price (a 退货), at the average when unpriced
    };
    bool in = true;
    qint64 no = 0;
    QString day;
    TDecimal quantity;
    Rule rule = Rule::Issue;
    std::optional<TDecimal> price; // Priced, ReturnOut
    TDecimal fixed;                // Fixed
    bool costKnown = true;         // Fixed: the sending half's cost is stored
    qint64 source = 0;             // ReturnIn: the issue's number
    QString otherProject;          // a transfer's half: the project at the other end
};

// The stock and its amount after some movements; the average is amount / quantity.
struct TStockValue {
    TDecimal quantity, amount;
    // The last average while there was stock, for material coming in when there is none.
    TDecimal lastQuantity, lastAmount;
    std::optional<TDecimal> average(int decimals = 10) const;
};

// Costs the moves, in the order given, into amounts (one per move); `state` starts as given
// and ends after the last move.
std::vector<TDecimal> Walk(const std::vector<TMove>& moves, TStockValue& state);

// The stored movements of an item in a project in costing order, with their rules.
std::vector<TMove> ReadMoves(TDbSession& dm, const QString& projectNo, const QString& itemNo);

// Walks the item's movements in the project and stores the amounts (MovementCost.CBJE) of the
// movements from fromDay on that differ from what is stored; a transfer out whose cost changed
// re-costs the receiving project from its day. Inside the caller's transaction; throws.
void Recost(TDbSession& dm, const QString& projectNo, const QString& itemNo,
            const QString& fromDay);

// The stock value of the item in the project after the movements of `day` ("" = all). Throws.
TStockValue ValueAt(TDbSession& dm, const QString& projectNo, const QString& itemNo,
                    const QString& day);

// A unit price as typed: "" (none) or a decimal of at least 0 with at most 6 decimals.
// Empty when acceptable, else why not.
QString PriceProblem(const QString& text);

} // namespace Costs
