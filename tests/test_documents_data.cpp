// Documents and costing: amounts worked out by hand to the 分, the books balancing over a long
// random run, and a document refused whole.
#include "DataModuleFixture.h"
#include "Decimal.h"
#include "UDM.h"
#include "UDM_Costs.h"
#include "UPublic.h"

#include <array>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

using K = TDocumentKind;

// The fixture runs on each engine given to INSTANTIATE_ON_BOTH_ENGINES; when the engine is skipped
// SetUp returns before inserting, otherwise it adds three items and the projects HT-1 and HT-2.
struct DocumentData : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        dm->ASQLite3DB.exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400','吨'),"
            "(2,'水泥','P.O 42.5','袋'),(3,'电缆','YJV','米')"));
        dm->ASQLite3DB.exec(QStringLiteral(
            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一'),('HT-2','二')"));
    }
    // Returns the first column of the first row as text, or an empty string when the query has no
    // rows; it is used for max() numbers and single stored values.
    QString value(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QString();
    }
    // The document is built with no number or id; Save_Document fills them in.
    TDocument doc(K kind, const QString& date, std::vector<TDocumentLine> lines,
                  const QString& project = QStringLiteral("HT-1")) {
        TDocument d;
        d.kind = kind;
        d.date = date;
        d.projectNo = project;
        d.lines = std::move(lines);
        return d;
    }
    // Everything a document writes, as one text.
    QString snapshot() {
        // The five tables are read in a fixed order, so two snapshots are equal only if nothing in
        // them was written, changed or removed in between.
        return RowsText(dm->ASQLite3DB, {"select * from StockStorage order by SSXH",
                                         "select * from StockExport order by SEXH",
                                         "select * from StockList order by SLXH",
                                         "select * from MaterialDocument order by DJXH",
                                         "select * from MovementCost order by CBLX, CBJLXH"});
    }
    // The walk's amount of every movement of an item in a project, by kind and number.
    std::map<std::pair<bool, qint64>, QString> walked(const QString& project, int item) {
        // The walk starts from an empty state and gives one amount per move, in the order of the
        // moves.
        const auto moves = Costs::ReadMoves(*dm, project, QString::number(item));
        Costs::TStockValue state;
        const auto amounts = Costs::Walk(moves, state);
        // Amounts are keyed by side and number because storage-in and export numbers come from
        // different tables and may repeat.
        std::map<std::pair<bool, qint64>, QString> out;
        for (size_t i = 0; i < moves.size(); ++i)
            out[{moves[i].in, moves[i].no}] = amounts[i].toFixed(2);
        return out;
    }
};

// One step of a costing case: a document of one line, a movement of the movement editors, a
// transfer, a count, or a price set afterwards; with the amount the step's movement has at
// the end of the case, worked out by hand ("" = not checked).
struct Step {
    // Doc saves a one-line document; PlainIn stores a receipt without a price through Insert_XMRK;
    // Transfer moves stock from HT-1 to HT-2; Count saves and posts a stock count; Price sets a
    // price on an earlier receipt.
    enum What { Doc, PlainIn, Transfer, Count, Price } what;
    K kind = K::Receipt;
    QString project = QStringLiteral("HT-1");
    QString date;
    int item = 1;
    QString quantity, price;
    // Price uses it too, to name the step whose storage-in gets the price; in either use it must
    // point to an earlier step.
    int returns = -1; // Doc returns: the step whose line it gives back
    QString expected;
};

struct CostCase {
    const char* name;
    std::vector<Step> steps;
};

// Builds a one-line receipt into HT-1.
Step rk(const char* date, const char* q, const char* price, const char* expected, int item = 1) {
    return {Step::Doc, K::Receipt, QStringLiteral("HT-1"), QString::fromLatin1(date), item,
            QString::fromLatin1(q), QString::fromLatin1(price), -1, QString::fromLatin1(expected)};
}
// Builds a one-line issue with no price, so the costing sets its amount.
Step ll(const char* date, const char* q, const char* expected, int item = 1,
        const char* project = "HT-1") {
    return {Step::Doc, K::Issue, QString::fromLatin1(project), QString::fromLatin1(date), item,
            QString::fromLatin1(q), QString(), -1, QString::fromLatin1(expected)};
}

// In the transfer case, 6 at 2.5 and 4 at 3 make 10 worth 27; the 3 moved cost 8.10, leaving 7 at
// 18.90 in HT-1, while HT-2's 3 at 8.10 give 2.70 for 1. In the price case, once 2.5 is set the 10
// are worth 25.00 and the 4 issued cost 10.00, so 6 left at 15 plus 6 at 24 make 12 at 39. In the
// count case, 7 of item 1 worth 17.73 are all taken by the emptying issue.
const CostCase kCostCases[] = {
    {"several prices, the emptying issue takes the rest",
     {rk("2026-03-01", "10", "3", "30.00"), rk("2026-03-02", "20", "3.1", "62.00"),
      // 7 × 92 / 30 = 21.4666… → 21.47; the last 23 take 92 − 21.47 exactly, not 23 × 3.0667
      ll("2026-03-03", "7", "21.47"), ll("2026-03-04", "23", "70.53")}},
    {"half up to the 分",
     // 3 × 0.335 = 1.005 → 1.01 (half to even would give 1.00); 1 × 1.01 / 3 = 0.3366… → 0.34
     {rk("2026-03-01", "3", "0.335", "1.01"), ll("2026-03-02", "1", "0.34")}},
    {"a day's receipts before its issues, whatever their numbers",
     // The issue is written first but dated the same day as the second receipt.
     {rk("2026-03-01", "10", "1", "10.00"), ll("2026-03-05", "5", "7.50"),
      rk("2026-03-05", "10", "2", "20.00"), ll("2026-03-06", "15", "22.50")}},
    {"returns of both kinds",
     {rk("2026-03-01", "10", "5", "50.00"), rk("2026-03-01", "10", "8", "80.00"),
      ll("2026-03-02", "4", "26.00"), // 4 × 130 / 20
      // 1 of the 4 back at the cost it left with: 26 / 4
      {Step::Doc, K::TeamReturn, QStringLiteral("HT-1"), QStringLiteral("2026-03-03"), 1,
       QStringLiteral("1"), QString(), 2, QStringLiteral("6.50")},
      // 2 back to the supplier at the price they came in with, not at the average 6.50
      {Step::Doc, K::SupplierReturn, QStringLiteral("HT-1"), QStringLiteral("2026-03-04"), 1,
       QStringLiteral("2"), QStringLiteral("5"), 0, QStringLiteral("10.00")},
      ll("2026-03-05", "3", "20.10")}}, // 15 left at 100.50
    {"a transfer carries its cost",
     {rk("2026-03-01", "6", "2.5", "15.00"), rk("2026-03-01", "4", "3", "12.00"),
      {Step::Transfer, K::Issue, QStringLiteral("HT-1"), QStringLiteral("2026-03-02"), 1,
       QStringLiteral("3"), QString(), -1, QStringLiteral("8.10")}, // 3 × 27 / 10, both halves
      ll("2026-03-03", "1", "2.70", 1, "HT-2"), ll("2026-03-03", "7", "18.90")}},
    {"a count's surplus and shortage at the average",
     {rk("2026-03-01", "4", "2.5", "10.00"), rk("2026-03-01", "2", "2.6", "5.20"),
      rk("2026-03-01", "3", "1.1", "3.30", 2),
      // 1 more of item 1 at 15.20 / 6 → 2.53; 1 less of item 2 at 1.10
      {Step::Count, K::Receipt, QStringLiteral("HT-1"), QStringLiteral("2026-03-02"), 1,
       QStringLiteral("7"), QString(), -1, QStringLiteral("2.53")},
      {Step::Count, K::Receipt, QStringLiteral("HT-1"), QStringLiteral("2026-03-02"), 2,
       QStringLiteral("2"), QString(), -1, QStringLiteral("1.10")},
      ll("2026-03-03", "7", "17.73"), ll("2026-03-03", "2", "2.20", 2)}},
    {"a price added afterwards re-costs the later issues",
     {{Step::PlainIn, K::Receipt, QStringLiteral("HT-1"), QStringLiteral("2026-03-01"), 1,
       QStringLiteral("10"), QString(), -1, QStringLiteral("25.00")},
      ll("2026-03-02", "4", "10.00"),
      rk("2026-03-03", "6", "4", "24.00"),
      ll("2026-03-04", "6", "19.50"), // 6 × 39 / 12
      {Step::Price, K::Receipt, QStringLiteral("HT-1"), QString(), 1, QString(),
       QStringLiteral("2.5"), 0, QString()}}},
    {"a receipt without a price counts at 0",
     {rk("2026-03-01", "5", "", "0.00"), rk("2026-03-01", "5", "2", "10.00"),
      ll("2026-03-02", "2", "2.00")}},
};

TEST_P(DocumentData, CostsWorkedOutByHand) {
    for (const CostCase& c : kCostCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty movement, transfer and document tables, keeping the items
        // and projects of SetUp.
        dm->ASQLite3DB.exec(QStringLiteral("delete from StockTransfer"));
        dm->ASQLite3DB.exec(QStringLiteral("delete from StockStorage"));
        dm->ASQLite3DB.exec(QStringLiteral("delete from StockExport"));
        dm->ASQLite3DB.exec(QStringLiteral("delete from StockList"));
        dm->ASQLite3DB.exec(QStringLiteral("delete from MovementCost"));
        dm->ASQLite3DB.exec(QStringLiteral("delete from MaterialDocument"));
        // For each step these hold the movement it made as a (storage-in, number) pair, its
        // project and item for the walk, and for documents the id.
        std::vector<std::pair<bool, qint64>> made(c.steps.size());
        std::vector<std::pair<QString, int>> where(c.steps.size());
        std::vector<qint64> docs(c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            where[i] = {s.project, s.item};
            switch (s.what) {
            case Step::Doc: {
                // The amount and the two numbers start empty; Save_Document fills in the id and
                // the line's movementNo, which are read below.
                TDocumentLine line{QString::number(s.item), s.quantity, s.price, {}, 0, 0};
                TDocument d = doc(s.kind, s.date, {line}, s.project);
                // A return names the document of the earlier step it gives back.
                if (s.returns >= 0)
                    d.returnOf = docs[size_t(s.returns)];
                ASSERT_TRUE(dm->Save_Document(d)) << shown.join(QLatin1Char('\n')).toStdString();
                docs[i] = d.id;
                // The document kind decides which table holds the line's movement.
                made[i] = {DocumentKindIsStorageIn(s.kind), d.lines[0].movementNo};
                break;
            }
            case Step::PlainIn:
                ASSERT_EQ(dm->Insert_XMRK(QString::number(s.item), s.quantity, s.date, s.project, {}), QString());
                // The row just inserted is taken as the one with the highest number.
                made[i] = {true, value(QStringLiteral("select max(SSXH) from StockStorage")).toLongLong()};
                break;
            case Step::Transfer:
                // The transfer always runs from HT-1 to HT-2; the export out of HT-1 is the step's
                // movement, so its check is made against HT-1's walk.
                ASSERT_EQ(dm->Insert_Transfer(QString::number(s.item), s.quantity, s.date,
                                              QStringLiteral("HT-1"), QStringLiteral("HT-2")), QString());
                made[i] = {false, value(QStringLiteral("select max(SEXH) from StockExport")).toLongLong()};
                break;
            case Step::Count:
                // The count only takes effect when posted, and posting writes the difference as a
                // movement.
                ASSERT_EQ(dm->Save_StockTakeCount(s.project, QString::number(s.item), s.quantity, s.date), QString());
                ASSERT_EQ(dm->Post_StockTake(s.project), QString());
                // A surplus comes in as a storage-in, a shortage goes out as an export-out.
                for (const bool in : {true, false}) {
                    // The count's movement is found by its item and a remark starting with 盘点;
                    // only a side that got a row is recorded, so a count equal to the stock leaves
                    // made unchanged.
                    const QString no = value(in ? QStringLiteral("select max(SSXH) from StockStorage where SSBZ like '盘点%' and SSJCKXH=%1").arg(s.item)
                                                : QStringLiteral("select max(SEXH) from StockExport where SEBZ like '盘点%' and SEJCKXH=%1").arg(s.item));
                    if (!no.isEmpty())
                        made[i] = {in, no.toLongLong()};
                }
                break;
            case Step::Price:
                // returns names the step whose storage-in number gets the price.
                ASSERT_TRUE(dm->Set_ReceiptPrice(made[size_t(s.returns)].second, s.price));
                break;
            }
        }
        // All steps are made before any check, so the amounts include re-costing by later steps,
        // such as a back-dated receipt or a price set afterwards.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i].expected.isEmpty())
                continue;
            SCOPED_TRACE(i);
            EXPECT_EQ(walked(where[i].first, where[i].second)[made[i]], c.steps[i].expected);
        }
        // What the documents keep is what the walk gives.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i].what != Step::Doc)
                continue;
            SCOPED_TRACE(i);
            TDocument d;
            ASSERT_TRUE(dm->Read_Document(docs[i], d));
            // The amounts are compared as text, so the document must keep the amount in the same
            // two-decimal form the walk gives.
            EXPECT_EQ(d.lines.at(0).amount, walked(where[i].first, where[i].second)[made[i]]);
        }
    }
}

TEST_P(DocumentData, LineBelowZeroRefusesTheWholeDocument) {
    // 10 of item 1 and 5 of item 2 come in.
    TDocument in = doc(K::Receipt, QStringLiteral("2026-03-01"),
                       {{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("3"), {}, 0, 0},
                        {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("20"), {}, 0, 0}});
    ASSERT_TRUE(dm->Save_Document(in));
    const QString before = snapshot();
    // The second line wants 5.01 of item 2 where 5 are on hand, while the first and third lines
    // together take only 5 of item 1's 10 and would pass on their own.
    TDocument out = doc(K::Issue, QStringLiteral("2026-03-02"),
                        {{QStringLiteral("1"), QStringLiteral("4"), {}, {}, 0, 0},
                         {QStringLiteral("2"), QStringLiteral("5.01"), {}, {}, 0, 0},
                         {QStringLiteral("1"), QStringLiteral("1"), {}, {}, 0, 0}});
    EXPECT_FALSE(dm->Save_Document(out));
    // shown holds the messages the data module displays, and the last one must name the refused
    // line.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("第2行"))) << shown.last().toStdString();
    // None of the good lines was written either.
    EXPECT_EQ(snapshot(), before);
    // A refused document gets no id.
    EXPECT_EQ(out.id, 0);
    // Back-dated below what left later is refused too, naming its line.
    TDocument early = doc(K::Issue, QStringLiteral("2026-02-28"),
                          {{QStringLiteral("1"), QStringLiteral("1"), {}, {}, 0, 0}});
    // Before the receipt's day none of item 1 is on hand, so even 1 is refused, although the stock
    // exists later.
    EXPECT_FALSE(dm->Save_Document(early));
    EXPECT_TRUE(shown.last().contains(QStringLiteral("第1行"))) << shown.last().toStdString();
    EXPECT_EQ(snapshot(), before);
}

TEST_P(DocumentData, NumbersPerProjectAndDayNeverChange) {
    // Every document here takes 5 of item 1 at 1, except the issue, which takes 1.
    const auto line = [] { return TDocumentLine{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("1"), {}, 0, 0}; };
    TDocument a = doc(K::Receipt, QStringLiteral("2026-12-13"), {line()});
    TDocument b = doc(K::Receipt, QStringLiteral("2026-12-13"), {line()});
    TDocument c = doc(K::Receipt, QStringLiteral("2026-12-13"), {line()}, QStringLiteral("HT-2"));
    TDocument i = doc(K::Issue, QStringLiteral("2026-12-13"), {{QStringLiteral("1"), QStringLiteral("1"), {}, {}, 0, 0}});
    for (TDocument* d : {&a, &b, &c, &i})
        ASSERT_TRUE(dm->Save_Document(*d)) << shown.join(QLatin1Char('\n')).toStdString();
    // Numbers run per kind, project and day: a second receipt on the same day in HT-1 is 002, HT-2
    // starts again at 001, and the issue has its own sequence.
    EXPECT_EQ(a.number, QStringLiteral("RK20261213-001"));
    EXPECT_EQ(b.number, QStringLiteral("RK20261213-002"));
    EXPECT_EQ(c.number, QStringLiteral("RK20261213-001"));
    EXPECT_EQ(i.number, QStringLiteral("LL20261213-001"));
    // A changed document keeps its number and id, its lines replaced and re-costed.
    a.date = QStringLiteral("2026-12-12");
    // The new second line is 2 at 1.5, costed at 3.00.
    a.lines = {line(), {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1.5"), {}, 0, 0}};
    ASSERT_TRUE(dm->Save_Document(a)) << shown.join(QLatin1Char('\n')).toStdString();
    // The number keeps the old day even though the date moved back one day.
    EXPECT_EQ(a.number, QStringLiteral("RK20261213-001"));
    TDocument back;
    ASSERT_TRUE(dm->Read_Document(a.id, back));
    ASSERT_EQ(back.lines.size(), 2u);
    EXPECT_EQ(back.lines[1].amount, QStringLiteral("3.00"));
    // For item 1 in HT-1, a's 5 + b's 5 − the issue's 1 = 9, so the replaced line was not counted
    // a second time.
    EXPECT_EQ(value(QStringLiteral("select SLKCL from StockList where SLJCKXH=1 and SLHTBH='HT-1'")).toDouble(), 9.0);
    // The first print is kept; printing again does not move it.
    ASSERT_TRUE(dm->Mark_DocumentPrinted(a.id));
    ASSERT_TRUE(dm->Read_Document(a.id, back));
    const QString printed = back.printedAt;
    EXPECT_FALSE(printed.isEmpty());
    // The stored time is set to a known earlier value, so a second mark that rewrote it would
    // show.
    dm->ASQLite3DB.exec(QStringLiteral("update MaterialDocument set DJDYSJ='2026-12-01 08:00:00' where DJXH=%1").arg(a.id));
    ASSERT_TRUE(dm->Mark_DocumentPrinted(a.id));
    ASSERT_TRUE(dm->Read_Document(a.id, back));
    EXPECT_EQ(back.printedAt, QStringLiteral("2026-12-01 08:00:00"));
}

// A month of random deliveries, issues and returns, back-dated too: whatever is refused, the
// costs kept with the documents stay those of the walk, and per item and project the opening
// amount plus what came in less what went out is the closing amount, to the 分; an emptied
// stock holds nothing.
TEST_P(DocumentData, RandomDocumentsBalanceExactly) {
    // The sums are the point here, not the disk's flushes after each of 2,000 commits.
    if (!onServer())
        dm->ASQLite3DB.exec(QStringLiteral("pragma synchronous=off"));
    // The seed is fixed, so every run makes the same documents.
    std::mt19937 random(31);
    const int documents = 2000;
    // Gives a number from 0 to n − 1.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<TDocument> issues, receipts;
    for (int n = 0; n < documents; ++n) {
        const QString project = pick(2) ? QStringLiteral("HT-1") : QStringLiteral("HT-2");
        // Days 1 to 28 are drawn at random, so most documents land before others that are already
        // saved.
        const QString date = QStringLiteral("2026-03-%1").arg(1 + pick(28), 2, 10, QLatin1Char('0'));
        // 0–3 make a receipt, 4–7 an issue, 8 a team return and 9 a supplier return.
        const int what = pick(10);
        TDocument d;
        if (what < 4) {
            d = doc(K::Receipt, date, {}, project);
            // Each receipt has one to three lines of items 1 to 3, with 1 to 50 of each; seven
            // lines in eight have a three-decimal price such as 17.045, and the rest have none.
            for (int l = 0, lines = 1 + pick(3); l < lines; ++l)
                d.lines.push_back({QString::number(1 + pick(3)), QString::number(1 + pick(50)),
                                   pick(8) ? QStringLiteral("%1.%2").arg(1 + pick(30)).arg(pick(1000), 3, 10, QLatin1Char('0'))
                                           : QString(),
                                   {}, 0, 0});
        } else if (what < 8) {
            d = doc(K::Issue, date, {}, project);
            // Issue quantities run from 0.1 to 19.9 and are never zero.
            for (int l = 0, lines = 1 + pick(3); l < lines; ++l)
                d.lines.push_back({QString::number(1 + pick(3)), QStringLiteral("%1.%2").arg(pick(20)).arg(1 + pick(9)), {}, {}, 0, 0});
        } else {
            // A return picks a saved document at random; when none is saved yet, the round makes
            // nothing.
            std::vector<TDocument>& from = what == 8 ? issues : receipts;
            if (from.empty())
                continue;
            const TDocument& original = from[size_t(pick(int(from.size())))];
            // The return has the same day and project as the original and gives back 0.5 of its
            // first line's item; a supplier return keeps the original price, while a team return
            // has none.
            d = doc(what == 8 ? K::TeamReturn : K::SupplierReturn, original.date, {}, original.projectNo);
            d.returnOf = original.id;
            const TDocumentLine& line = original.lines[0];
            d.lines.push_back({line.itemNo, QStringLiteral("0.5"), what == 9 ? line.unitPrice : QString(), {}, 0, 0});
        }
        // A refused document, such as an issue beyond stock, is simply dropped.
        if (dm->Save_Document(d))
            (d.kind == K::Issue ? issues : d.kind == K::Receipt ? receipts : issues).push_back(d);
    }
    // This guards against a run in which nearly everything is refused and the balances check
    // little.
    ASSERT_GT(receipts.size() + issues.size(), size_t(documents / 3));
    for (const QString& project : {QStringLiteral("HT-1"), QStringLiteral("HT-2")})
        for (int item = 1; item <= 3; ++item) {
            SCOPED_TRACE(QStringLiteral("%1/%2").arg(project).arg(item).toStdString());
            const auto moves = Costs::ReadMoves(*dm, project, QString::number(item));
            Costs::TStockValue state;
            const auto amounts = Costs::Walk(moves, state);
            // Returns the amount MovementCost keeps for a move, looked up by its side letter, S or
            // E, and its number.
            const auto stored = [&](bool in, qint64 no) {
                return value(QStringLiteral("select CBJE from MovementCost where CBLX='%1' and CBJLXH=%2")
                                 .arg(in ? QStringLiteral("S") : QStringLiteral("E"))
                                 .arg(no));
            };
            // Opening at the middle of the month, then the second half.
            const QString middle = QStringLiteral("2026-03-14");
            // This is the value at the middle day, and only moves after that day are added below,
            // so the identity holds only if this value includes every move up to and including
            // that day.
            const Costs::TStockValue opening = Costs::ValueAt(*dm, project, QString::number(item), middle);
            TDecimal in, out;
            for (size_t i = 0; i < moves.size(); ++i) {
                // Every stored amount equals the walk's amount.
                ASSERT_EQ(stored(moves[i].in, moves[i].no), amounts[i].toFixed(2)) << moves[i].no;
                if (moves[i].day > middle)
                    (moves[i].in ? in : out) += amounts[i];
            }
            // Opening plus in less out must equal the closing amount to the 分.
            EXPECT_EQ((opening.amount + in - out).toFixed(2), state.amount.toFixed(2));
            // An emptied stock keeps no stray 分.
            if (state.quantity.isZero()) {
                EXPECT_TRUE(state.amount.isZero()) << state.amount.toString().toStdString();
            }
            // The walk's quantity must match StockList's stock for that item and project.
            EXPECT_EQ(state.quantity,
                      TDecimal::parseStored(value(QStringLiteral("select SLKCL from StockList where SLJCKXH=%1 and SLHTBH='%2'")
                                                      .arg(item)
                                                      .arg(project))));
        }
}

TEST_P(DocumentData, AverageCostForTheEditorsPreview) {
    TDocument in = doc(K::Receipt, QStringLiteral("2026-03-01"),
                       {{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("1"), {}, 0, 0},
                        {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2"), {}, 0, 0},
                        {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2"), {}, 0, 0}});
    // Three lines of 3 at 1, 2 and 2 make 9 worth 15.
    ASSERT_TRUE(dm->Save_Document(in));
    const auto average = dm->Read_AverageCost(QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("2026-03-01"));
    ASSERT_TRUE(average);
    // The average keeps ten decimals and is not rounded to the 分.
    EXPECT_EQ(average->toString(), QStringLiteral("1.6666666667")); // 15 / 9, more than 6 decimals
    // There is no average before the first receipt, or for an item never received.
    EXPECT_FALSE(dm->Read_AverageCost(QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("2026-02-28")));
    EXPECT_FALSE(dm->Read_AverageCost(QStringLiteral("HT-1"), QStringLiteral("2"), QStringLiteral("2026-03-01")));
}

// The ledger and the period summary carry what the material was worth, after their own columns.
TEST_P(DocumentData, ReportsCarryAmounts) {
    const auto line = [](const char* item, const char* q, const char* price) {
        return TDocumentLine{QString::fromLatin1(item), QString::fromLatin1(q), QString::fromLatin1(price), {}, 0, 0};
    };
    // Item 1 gets 10 at 3 and 20 at 3.1, then 7 and 23 are issued; item 2 gets 5 at 2 on the first
    // day.
    for (TDocument d : {doc(K::Receipt, QStringLiteral("2026-03-01"), {line("1", "10", "3"), line("2", "5", "2")}),
                        doc(K::Receipt, QStringLiteral("2026-03-02"), {line("1", "20", "3.1")}),
                        doc(K::Issue, QStringLiteral("2026-03-03"), {line("1", "7", "")}),
                        doc(K::Issue, QStringLiteral("2026-03-04"), {line("1", "23", "")})})
        ASSERT_TRUE(dm->Save_Document(d)) << shown.join(QLatin1Char('\n')).toStdString();
    const auto money = [](const TDecimal& v) { return v.toFixed(2).toStdString(); };
    using Amounts = std::array<std::string, 4>;

    TQuery ledger(dm->ASQLite3DB);
    // Over the second and third days: opening 30.00 from the first day, in 20 × 3.1 = 62.00, out 7
    // × 92 / 30 → 21.47, closing 70.53; the fourth day's issue falls outside the period.
    const auto l = dm->Read_ItemLedger(ledger, QStringLiteral("HT-1"), QStringLiteral("1"),
                                       QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03"));
    ASSERT_TRUE(l);
    EXPECT_EQ((Amounts{money(l->openingAmount), money(l->inAmount), money(l->outAmount), money(l->closingAmount)}),
              (Amounts{"30.00", "62.00", "21.47", "70.53"}));
    // The three rows are the opening, the receipt and the issue.
    ASSERT_EQ(ledger.RecordCount(), 3);
    const int rk = ledger.FieldIndex(QStringLiteral("RKJE")), ck = ledger.FieldIndex(QStringLiteral("CKJE")),
              jc = ledger.FieldIndex(QStringLiteral("JCJE"));
    // BZ stays at index 8, and the amount columns come after it.
    EXPECT_EQ(ledger.FieldIndex(QStringLiteral("BZ")), 8); // the described columns stay first
    EXPECT_DOUBLE_EQ(ledger.Value(0, jc).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(ledger.Value(1, rk).toDouble(), 62.0);
    // A receipt row has no out amount.
    EXPECT_TRUE(ledger.Value(1, ck).isNull());
    EXPECT_DOUBLE_EQ(ledger.Value(2, ck).toDouble(), 21.47);
    EXPECT_DOUBLE_EQ(ledger.Value(2, jc).toDouble(), 70.53);

    TQuery summary(dm->ASQLite3DB);
    // The summary covers the same days, with one row per item.
    const auto t = dm->Read_PeriodSummary(summary, QStringLiteral("HT-1"), QStringLiteral("2026-03-02"),
                                          QStringLiteral("2026-03-03"));
    ASSERT_TRUE(t);
    ASSERT_EQ(summary.RecordCount(), 2);
    // QMJC stays at index 7, and the amounts come after it.
    EXPECT_EQ(summary.FieldIndex(QStringLiteral("QMJC")), 7);
    const auto row = [&](int r) {
        Amounts out;
        int i = 0;
        // The values are read as doubles and brought back to two decimals through TDecimal, so
        // binary rounding does not show.
        for (const char* f : {"QCJE", "BQRKJE", "BQCKJE", "QMJE"})
            out[size_t(i++)] = TDecimal::fromDouble(summary.Value(r, summary.FieldIndex(QLatin1String(f))).toDouble())
                                   .toFixed(2).toStdString();
        return out;
    };
    EXPECT_EQ(row(0), (Amounts{"30.00", "62.00", "21.47", "70.53"}));
    // Item 2's 5 at 2 make 10.00, with no movement in the period.
    EXPECT_EQ(row(1), (Amounts{"10.00", "0.00", "0.00", "10.00"}));
    // The totals add the two items: 30 + 10 = 40.00 opening and 70.53 + 10 = 80.53 closing.
    EXPECT_EQ((Amounts{money(t->openingAmount), money(t->inAmount), money(t->outAmount), money(t->closingAmount)}),
              (Amounts{"40.00", "62.00", "21.47", "80.53"}));
}

// Each TEST_P above runs once per engine.
INSTANTIATE_ON_BOTH_ENGINES(DocumentData);

} // namespace
