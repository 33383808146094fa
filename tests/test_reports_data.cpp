// The item ledger and the period summary against sums computed here in whole hundredths, on
// a small table of dated movements; the day's documents; the schema additions of old files.
#include "DataModuleFixture.h"

#include <QDir>
#include <map>
#include <set>
#include <sqlite3.h>

namespace {

struct Move {
    bool in;
    int item;
    const char* project;
    const char* date;
    const char* quantity;
};

// Item 1 moves before, within and after November, several times on 11-01; item 2 only before
// it (an opening balance, nothing in the range); item 4 went back to zero before it; item 3
// belongs to another project; item 5 carries a date with a time.
const Move kMoves[] = {
    {true, 1, "P1", "2024-10-30", "10.5"},  {true, 2, "P1", "2024-09-01", "5"},
    {false, 2, "P1", "2024-09-03", "1.25"}, {true, 4, "P1", "2024-10-01", "2"},
    {false, 4, "P1", "2024-10-02", "2"},    {false, 1, "P1", "2024-11-01", "0.2"},
    {true, 1, "P1", "2024-11-01", "0.1"},   {true, 1, "P1", "2024-11-01", "0.2"},
    {false, 1, "P1", "2024-11-15", "3.33"}, {true, 3, "P2", "2024-11-05", "7"},
    {true, 1, "P1", "2024-11-30", "1"},     {false, 1, "P1", "2024-12-01", "2"},
    {true, 5, "P1", "2024-11-30 18:00:00", "0.07"},
};

// "3.33" -> 333
long long hundredths(const QString& text) {
    // Splits at the point and pads the fraction to two digits, so "10.5" gives 1050 and "5" gives
    // 500; left(2) drops any third decimal, and kMoves has none.
    const QStringList parts = text.split(QLatin1Char('.'));
    const QString frac = (parts.value(1) + QStringLiteral("00")).left(2);
    return parts[0].toLongLong() * 100 + frac.toLongLong();
}
// Formats hundredths as the reports print numbers, with no trailing zero and no point for whole
// amounts: 1050 gives "10.5", 500 gives "5", 333 gives "3.33", and -125 gives "-1.25".
QString fromHundredths(long long v) {
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    v = std::llabs(v);
    QString s = sign + QString::number(v / 100);
    if (v % 100) {
        QString frac = QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
        // Only one zero can be chopped, because v % 100 is nonzero here, so "50" becomes "5" but
        // "05" stays.
        if (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        s += QLatin1Char('.') + frac;
    }
    return s;
}

// Sums for one item over a range. opening is the net of everything before the range, in and out
// are the amounts within it, and moved marks any record in the range, even one whose amounts net
// to zero.
struct Expected {
    long long opening = 0, in = 0, out = 0;
    bool moved = false;
};

// Counts only project P1 and compares the first ten characters of each date as text, so
// "2024-11-30 18:00:00" falls on 11-30. For item 1 over November: opening 1050, in 10+20+100=130,
// out 20+333=353, closing 827, which prints as "8.27".
Expected expectedFor(int item, const QString& from, const QString& to) {
    Expected e;
    for (const Move& m : kMoves) {
        if (m.item != item || QLatin1String(m.project) != QLatin1String("P1"))
            continue;
        const QString day = QString::fromLatin1(m.date).left(10);
        const long long q = hundredths(QString::fromLatin1(m.quantity));
        if (day < from)
            e.opening += m.in ? q : -q;
        else if (day <= to) {
            (m.in ? e.in : e.out) += q;
            e.moved = true;
        }
    }
    return e;
}

// Each table numbers its records in the order of kMoves. The expected document numbers rely on
// this: storage-ins 4 and 5 are item 1's two on 11-01, export-out 3 is its export on 11-01, and
// storage-in 8 is item 5's timed one.
struct ReportsData : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        // When the engine is unavailable, the test is skipped and no rows are inserted.
        if (IsSkipped())
            return;
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                            "(1,'螺纹钢','HRB400','吨'),(2,'水泥','P.O 42.5','袋'),"
                            "(3,'电缆','YJV','米'),(4,'砂','中砂','方'),(5,'钢丝','1.2','公斤');"));
        // All movements go in as one batch of statements, with quantities and dates stored as the
        // literal text from kMoves.
        QString sql;
        for (const Move& m : kMoves)
            sql += m.in ? QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,"
                                         "SSBZ) values(%1,'%2','%3','%4','备注%1');")
                              .arg(m.item)
                              .arg(QLatin1String(m.quantity), QLatin1String(m.date),
                                   QLatin1String(m.project))
                        : QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH,"
                                         "SEBZ) values(%1,'%2','%3','%4','');")
                              .arg(m.item)
                              .arg(QLatin1String(m.quantity), QLatin1String(m.date),
                                   QLatin1String(m.project));
        exec(sql);
    }
};

// Each range test loops over these pairs, and SCOPED_TRACE names the range that failed.
const std::pair<const char*, const char*> kRanges[] = {
    {"2024-11-01", "2024-11-30"}, // the month
    {"2024-11-01", "2024-11-01"}, // one day of several records
    {"2024-11-02", "2024-11-14"}, // nothing moved: opening only
    {"2024-10-31", "2024-11-15"}, // starts the day after a movement, ends on one
    {"2025-01-01", "2025-01-31"}, // after everything
    {"2024-01-01", "2024-01-31"}, // before everything
};

TEST_P(ReportsData, LedgerRunsTheBalanceAndAddsUpLikeTheMovements) {
    for (const auto& [from, to] : kRanges) {
        SCOPED_TRACE(std::string(from) + " .. " + to);
        const QString f = QString::fromLatin1(from), t = QString::fromLatin1(to);
        TQuery q(dm->ASQLite3DB);
        // Fills q with the ledger rows and returns the totals. It returns nothing on refused
        // input. later holds what moved after the range.
        const auto totals = dm->Read_ItemLedger(q, QStringLiteral("P1"), QStringLiteral("1"), f, t);
        ASSERT_TRUE(totals);
        const Expected e = expectedFor(1, f, t);
        EXPECT_EQ(totals->opening.toString(), fromHundredths(e.opening));
        EXPECT_EQ(totals->in.toString(), fromHundredths(e.in));
        EXPECT_EQ(totals->out.toString(), fromHundredths(e.out));
        // Passing "9999" as the start puts every date before it, so the opening is the item's
        // whole net stock: for item 1, 1180 in minus 553 out gives "6.27".
        EXPECT_EQ(totals->closing.toString(), fromHundredths(e.opening + e.in - e.out));
        // Whatever the range, the closing balance plus what came later is the whole stock.
        EXPECT_EQ((totals->closing + totals->later).toString(),
                  fromHundredths(expectedFor(1, QStringLiteral("9999"), QStringLiteral("9999"))
                                     .opening));

        // Row 0 is always the opening line, whose JCSL is the balance before the range, even when
        // nothing moved inside the range.
        ASSERT_GE(q.RecordCount(), 1);
        EXPECT_EQ(q.ValueText(0, q.FieldIndex("LB")), QStringLiteral("期初结存"));
        EXPECT_EQ(q.ValueText(0, q.FieldIndex("JCSL")), fromHundredths(e.opening));
        long long balance = e.opening;
        QString lastDay;
        // Rebuilds the running balance row by row. Each movement row fills only one of RKSL and
        // CKSL, and JCSL must equal the balance after that row.
        for (int row = 1; row < q.RecordCount(); ++row) {
            const QString day = q.ValueText(row, q.FieldIndex("RQ"));
            // lastDay starts empty, so the first movement row always passes; dates are compared as
            // ISO text.
            EXPECT_GE(day, lastDay) << "oldest first";
            EXPECT_TRUE(day >= f && day <= t);
            lastDay = day;
            const bool in = q.ValueText(row, q.FieldIndex("LB")) == QStringLiteral("入库");
            const QString quantity = q.ValueText(row, q.FieldIndex(in ? "RKSL" : "CKSL"));
            EXPECT_TRUE(q.ValueText(row, q.FieldIndex(in ? "CKSL" : "RKSL")).isEmpty());
            balance += in ? hundredths(quantity) : -hundredths(quantity);
            EXPECT_EQ(q.ValueText(row, q.FieldIndex("JCSL")), fromHundredths(balance)) << row;
        }
        // When the range holds no movement, the loop never runs and the balance stays at the
        // opening.
        EXPECT_EQ(fromHundredths(balance), totals->closing.toString());
    }
}

// On 11-01 the export-out was inserted before the two storage-ins, yet the ledger puts the ins
// first: 10.5 + 0.1 = 10.6, + 0.2 = 10.8, then - 0.2 = 10.6.
TEST_P(ReportsData, LedgerListsADaysStorageInsBeforeItsExportOutsWithTheDaysDocument) {
    TQuery q(dm->ASQLite3DB);
    ASSERT_TRUE(dm->Read_ItemLedger(q, QStringLiteral("P1"), QStringLiteral("1"),
                                    QStringLiteral("2024-11-01"), QStringLiteral("2024-11-01")));
    ASSERT_EQ(q.RecordCount(), 4);
    QStringList kinds, documents, balances;
    for (int row = 1; row < 4; ++row) {
        kinds << q.ValueText(row, q.FieldIndex("LB"));
        documents << q.ValueText(row, q.FieldIndex("DJH"));
        balances << q.ValueText(row, q.FieldIndex("JCSL"));
    }
    EXPECT_EQ(kinds, (QStringList{"入库", "入库", "出库"}));
    // Storage-ins 4 and 5 (item 1 on 11-01) and export-out 3 are the day's records.
    EXPECT_EQ(documents, (QStringList{"RK20241101-4", "RK20241101-4", "CK20241101-3"}));
    EXPECT_EQ(balances, (QStringList{"10.6", "10.8", "10.6"}));
}

// A day's stored dates may carry times: its document is numbered by its first record whichever
// date text that record has.
TEST_P(ReportsData, ADaysDocumentSpansItsDatesWithTimes) {
    // Of these four records of item 2, only 1001 and 999 fall on 11-28. Both ledger rows carry
    // 999, the day's lowest record number, even though that record's date includes a time. Record
    // 998 has a lower number but falls on 11-27.
    exec(QStringLiteral("insert into StockStorage(SSXH,SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) values "
                        "(1001,2,'1','2024-11-28','P1',''), (999,2,'1','2024-11-28 09:00','P1',''), "
                        "(998,2,'1','2024-11-27 23:59','P1',''), (997,2,'1','2024-11-29','P1','')"));
    TQuery q(dm->ASQLite3DB);
    ASSERT_TRUE(dm->Read_ItemLedger(q, QStringLiteral("P1"), QStringLiteral("2"),
                                    QStringLiteral("2024-11-28"), QStringLiteral("2024-11-28")));
    // The three rows are the opening line plus the two records of 11-28.
    ASSERT_EQ(q.RecordCount(), 3);
    for (int row = 1; row < 3; ++row)
        EXPECT_EQ(q.ValueText(row, q.FieldIndex("DJH")), QStringLiteral("RK20241128-999"));
}

// An item gets a row only if it moved in the range or its opening is nonzero. Item 4 netted to
// zero before November and is left out; item 3 is never listed because it belongs to P2. Rows must
// come in item order, the order of the std::map.
TEST_P(ReportsData, SummaryListsMovedItemsAndOpeningBalancesExactly) {
    for (const auto& [from, to] : kRanges) {
        SCOPED_TRACE(std::string(from) + " .. " + to);
        const QString f = QString::fromLatin1(from), t = QString::fromLatin1(to);
        TQuery q(dm->ASQLite3DB);
        const auto totals = dm->Read_PeriodSummary(q, QStringLiteral("P1"), f, t);
        ASSERT_TRUE(totals);
        std::map<int, Expected> expected;
        for (int item = 1; item <= 5; ++item) {
            const Expected e = expectedFor(item, f, t);
            if (e.moved || e.opening != 0)
                expected[item] = e;
        }
        // For November there are three rows: item 1, item 2 with opening only, and item 5, whose
        // timed 11-30 record counts.
        ASSERT_EQ(q.RecordCount(), int(expected.size()));
        Expected sum;
        int row = 0;
        for (const auto& [item, e] : expected) {
            EXPECT_EQ(q.ValueText(row, q.FieldIndex("SBXH")), QString::number(item));
            EXPECT_EQ(q.ValueText(row, q.FieldIndex("QCJC")), fromHundredths(e.opening));
            EXPECT_EQ(q.ValueText(row, q.FieldIndex("BQRK")), fromHundredths(e.in));
            EXPECT_EQ(q.ValueText(row, q.FieldIndex("BQCK")), fromHundredths(e.out));
            EXPECT_EQ(q.ValueText(row, q.FieldIndex("QMJC")),
                      fromHundredths(e.opening + e.in - e.out));
            sum.opening += e.opening, sum.in += e.in, sum.out += e.out;
            ++row;
        }
        EXPECT_EQ(totals->opening.toString(), fromHundredths(sum.opening));
        EXPECT_EQ(totals->in.toString(), fromHundredths(sum.in));
        EXPECT_EQ(totals->out.toString(), fromHundredths(sum.out));
        EXPECT_EQ(totals->closing.toString(), fromHundredths(sum.opening + sum.in - sum.out));
        // rows counts the summary lines, so it matches the number of items expected.
        EXPECT_EQ(totals->rows, int(expected.size()));
    }
}

// The search pair is a column and a text. Only 水泥 contains 泥, so only item 2 is listed: 500 - 125
// = 375, and with no November movement its closing equals its opening.
TEST_P(ReportsData, SummarySearchNarrowsRowsAndTotals) {
    TQuery list(dm->ASQLite3DB);
    const auto totals = dm->Read_PeriodSummary(list, QStringLiteral("P1"),
                                               QStringLiteral("2024-11-01"),
                                               QStringLiteral("2024-11-30"),
                                               {QStringLiteral("SBMC"), QStringLiteral("泥")});
    ASSERT_TRUE(totals);
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(totals->opening.toString(), QStringLiteral("3.75"));
    EXPECT_EQ(totals->closing.toString(), QStringLiteral("3.75"));
}

// An item text that is not a number and a month 13 are both refused before any query. Each refusal
// shows one message through ShowErrorMessage, which the fixture collects in shown.
TEST_P(ReportsData, BadDatesAndNumbersAreRefusedWithTheirMessage) {
    TQuery list(dm->ASQLite3DB);
    EXPECT_FALSE(dm->Read_ItemLedger(list, QStringLiteral("P1"), QStringLiteral("1 or 1=1"),
                                     QStringLiteral("2024-11-01"), QStringLiteral("2024-11-30")));
    EXPECT_FALSE(dm->Read_PeriodSummary(list, QStringLiteral("P1"), QStringLiteral("2024-13-01"),
                                        QStringLiteral("2024-11-30")));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("物品台账读取数据错误！")));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("“2024-13-01”不是有效的日期")));
}

// Asks for storage-in record 5. The result holds the storage-ins of that record's day and project,
// here records 4 and 5, and day is set to the day. The document number takes its number from the
// first line.
TEST_P(ReportsData, DayDocumentHoldsTheDaysRecordsOfTheProjectWithAStableNumber) {
    QString day;
    const auto lines = dm->Read_DayDocument(true, QStringLiteral("5"), &day);
    ASSERT_TRUE(lines);
    EXPECT_EQ(day, QStringLiteral("2024-11-01"));
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].recordNo, 4);
    EXPECT_EQ((*lines)[1].quantity, QStringLiteral("0.2"));
    EXPECT_EQ((*lines)[0].name, QStringLiteral("螺纹钢"));
    EXPECT_EQ(TDMProject::DocumentNumber(true, day, (*lines)[0].recordNo),
              QStringLiteral("RK20241101-4"));
    // A day with a time belongs to its day.
    const auto timed = dm->Read_DayDocument(true, QStringLiteral("8"), &day);
    ASSERT_TRUE(timed);
    EXPECT_EQ(day, QStringLiteral("2024-11-30"));
    EXPECT_EQ(timed->size(), 2u);
    // There is no export-out 999, so nothing comes back.
    EXPECT_FALSE(dm->Read_DayDocument(false, QStringLiteral("999")));
}

// The data module is closed before the indexes are dropped. Reopening then adds the indexes back,
// and only after writing one backup copy of the file as it was.
TEST_P(ReportsData, AnOldFileGetsTheIndexesAfterABackup) {
    if (onServer())
        GTEST_SKIP() << "a file's own backup of its older schema";
    dm.reset();
    exec(QStringLiteral("drop index IX_StockStorage_ProjectItemDate; "
                        "drop index IX_StockExport_ProjectDate;"));
    open();
    EXPECT_TRUE(shown.isEmpty());
    for (const char* name : {"IX_StockStorage_ProjectItemDate", "IX_StockExport_ProjectDate"})
        EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("sqlite_master"), QStringLiteral("count(*)"),
                                     QStringLiteral("where name='%1'").arg(QLatin1String(name))),
                  QStringLiteral("1"));
    const QStringList copies =
        QDir(dir.filePath(QStringLiteral("Backup"))).entryList({QStringLiteral("*.db")});
    ASSERT_EQ(copies.size(), 1);
    // The copy is the file as it was: without the additions.
    sqlite3* copy = nullptr;
    // The copy is opened read-only, so checking it cannot change it.
    ASSERT_EQ(sqlite3_open_v2(dir.filePath(QStringLiteral("Backup/") + copies[0]).toUtf8(), &copy,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(copy,
                       "select count(*) from sqlite_master where name='IX_StockExport_ProjectDate'",
                       -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0);
    sqlite3_finalize(s);
    sqlite3_close(copy);
    // Opened again: nothing missing, no further copy.
    open();
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Backup"))).entryList({QStringLiteral("*.db")}).size(),
              1);
}

// Each TEST_P runs once per engine. The backup test skips the server instance.
INSTANTIATE_ON_BOTH_ENGINES(ReportsData);

} // namespace
