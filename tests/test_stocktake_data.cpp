// The stock count and transfers of the data module: what a count posts, that it survives a
// restart and posts once, and that both halves of a transfer always change together, with
// every balance of both projects equal to its movements after each step.
#include "DataModuleFixture.h"
#include "UDM_Maintenance.h"

#include <functional>

namespace {

// Contract numbers of the two projects seeded in SetUp.
const QString kA = QStringLiteral("HT-1"), kB = QStringLiteral("HT-2");

// Runs each test on every engine set up by INSTANTIATE_ON_BOTH_ENGINES, with four items and two
// projects, and drives the data module directly without windows.
struct StockTakeData : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        // When the base fixture has skipped this instance, nothing is seeded.
        if (IsSkipped())
            return;
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400','吨'),"
            "(2,'水泥','P.O 42.5','袋'),(3,'电缆','YJV','米'),(4,'钢管','DN50','根');"
            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一号楼'),('HT-2','二号楼');"));
        CurrentProjectNo = kA;
    }
    QString value(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QStringLiteral("<none>");
    }
    // Cells are joined with '|' and rows with ';'; a query with no rows gives "".
    QString rows(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        QStringList out;
        for (int r = 0; r < q.RecordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < q.FieldCount(); ++c)
                cells << q.ValueText(r, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    }
    // QuotedStr puts the project into the SQL as a quoted literal.
    QString stock(int item, const QString& project) {
        return value(QStringLiteral("select SLKCL from StockList where SLJCKXH=%1 and SLHTBH=%2")
                         .arg(item)
                         .arg(QuotedStr(project)));
    }
    // Every table a count or a transfer may touch.
    QString snapshot() {
        QString out;
        for (const char* table : {"StockStorage", "StockExport", "StockList", "StockCount",
                                  "StockCountRow", "StockCountHistory", "StockTransfer"})
            out += rows(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table))) +
                   QStringLiteral("\n");
        return out;
    }
    // The balance check of the maintenance window over every project.
    void expectBalancesEqualMovements(const std::string& step) {
        const auto differences = Maintenance::CheckBalances(dm->ASQLite3DB);
        for (const auto& d : differences)
            ADD_FAILURE() << step << ": " << Maintenance::DifferenceLine(d).toStdString();
    }
    // Storage-ins are dated 2024-05-01, before every count and transfer date used below.
    void storeIn(int item, const QString& quantity, const QString& project = kA) {
        ASSERT_EQ(dm->Insert_XMRK(QString::number(item), quantity, QStringLiteral("2024-05-01"),
                                  project, QString()),
                  QString());
    }
    // The highest value of the key column, which the tests use as the number of the newest row.
    QString lastKey(const char* key, const char* table) {
        return value(QStringLiteral("select max(%1) from %2").arg(QLatin1String(key), QLatin1String(table)));
    }
};

// HT-1 holds 1:10, 2:5, 3:2.5 and 4:3; item 4 is left uncounted, and the 7 in HT-2 must stay
// unaffected.
TEST_P(StockTakeData, PostsEachDifferenceAsAMovementOfTheCountDate) {
    storeIn(1, "10");
    storeIn(2, "5");
    storeIn(3, "2.5");
    storeIn(4, "3");
    storeIn(1, "7", kB); // another project's stock is not counted
    const struct {
        int item;
        const char* counted;
    } counts[] = {{1, "12"}, {2, "3.5"}, {3, "2.50"}};
    for (const auto& c : counts)
        ASSERT_EQ(dm->Save_StockTakeCount(kA, QString::number(c.item), QString::fromUtf8(c.counted),
                                          QStringLiteral("2024-05-31")),
                  QString());

    const auto take = dm->Read_StockTake(kA);
    ASSERT_TRUE(take);
    EXPECT_EQ(take->date, QStringLiteral("2024-05-31"));
    QStringList shownRows;
    for (const auto& r : take->rows)
        shownRows << r.itemNo + QLatin1Char(':') + r.book + QLatin1Char(':') + r.counted;
    // Every balance row of HT-1 is listed, the uncounted item with an empty count, and "2.50" is
    // kept exactly as typed.
    EXPECT_EQ(shownRows.join(QLatin1Char(' ')), QStringLiteral("1:10:12 2:5:3.5 3:2.5:2.50 4:3:"));

    TDMProject::TStockTakeResult result;
    ASSERT_EQ(dm->Post_StockTake(kA, &result), QString());
    // Three items were counted. 2.50 equals 2.5, so only item 1 (+2) and item 2 (-1.5) produce
    // movements.
    EXPECT_EQ(result.rows, 3);
    EXPECT_EQ(result.surplus, 1);
    EXPECT_EQ(result.shortage, 1);
    const QString remark = QStringLiteral("盘点调整（2024-05-31）");
    EXPECT_EQ(rows(QStringLiteral("select SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ from StockStorage "
                                  "where SSBZ like '盘点%'")),
              QStringLiteral("1|2|2024-05-31|HT-1|") + remark);
    EXPECT_EQ(rows(QStringLiteral("select SEJCKXH,SECKSL,SECKRQ,SEHTBH,SEBZ from StockExport")),
              QStringLiteral("2|1.5|2024-05-31|HT-1|") + remark);
    EXPECT_EQ(stock(1, kA), QStringLiteral("12"));
    EXPECT_EQ(stock(2, kA), QStringLiteral("3.5"));
    EXPECT_EQ(stock(3, kA), QStringLiteral("2.5"));
    EXPECT_EQ(stock(4, kA), QStringLiteral("3"));
    EXPECT_EQ(stock(1, kB), QStringLiteral("7"));
    expectBalancesEqualMovements("after the post");
    EXPECT_EQ(rows(QStringLiteral("select PDLSHTBH,PDLSRQ,PDLSWPS,PDLSPYS,PDLSPKS from StockCountHistory")),
              QStringLiteral("HT-1|2024-05-31|3|1|1"));
    // The counted sheet stays with its history line, with the books before the post and the
    // names as counted, for printing it again.
    exec(QStringLiteral("update StockBase set SBMC='盘螺' where SBXH=1"));
    const auto sheet = dm->Read_StockCountSheet(lastKey("PDLSXH", "StockCountHistory"));
    ASSERT_TRUE(sheet);
    QStringList sheetRows;
    for (const auto& r : *sheet)
        sheetRows << QStringList{r.itemNo, r.name, r.model, r.unit, r.book, r.counted}.join(':');
    EXPECT_EQ(sheetRows.join(QLatin1Char(' ')),
              QStringLiteral("1:螺纹钢:HRB400:吨:10:12 2:水泥:P.O 42.5:袋:5:3.5 3:电缆:YJV:米:2.5:2.50"));
    // An unknown history number gives an empty sheet, not a missing one.
    EXPECT_TRUE(dm->Read_StockCountSheet(QStringLiteral("999"))->empty());

    // The count is closed: a second post finds nothing and changes nothing.
    EXPECT_TRUE(dm->Read_StockTake(kA)->countNo.isEmpty());
    const QString before = snapshot();
    shown.clear();
    // The second post fails, shows one message, and leaves every table as it was.
    EXPECT_FALSE(dm->Post_StockTake(kA).isEmpty());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("生成盘点调整失败！当前项目没有进行中的盘点"));
    EXPECT_EQ(snapshot(), before);

    // The adjustments are ordinary movements: the period summary and the ledger list them.
    TQuery list(dm->ASQLite3DB);
    const auto summary = dm->Read_PeriodSummary(list, kA, QStringLiteral("2024-05-31"),
                                                QStringLiteral("2024-05-31"));
    ASSERT_TRUE(summary);
    // On the count day, the summary counts the +2 as received and the 1.5 as issued.
    EXPECT_EQ(summary->in.toString(), QStringLiteral("2"));
    EXPECT_EQ(summary->out.toString(), QStringLiteral("1.5"));
    TQuery ledger(dm->ASQLite3DB);
    ASSERT_TRUE(dm->Read_ItemLedger(ledger, kA, QStringLiteral("2"), QStringLiteral("2024-05-01"),
                                    QStringLiteral("2024-05-31")));
    bool listed = false;
    for (int row = 0; row < ledger.RecordCount(); ++row)
        listed = listed || ledger.ValueText(row, ledger.FieldIndex(QStringLiteral("BZ"))) == remark;
    EXPECT_TRUE(listed);
}

// A count's rows go with what they count: the overview's delete of a balance row, a catalogue
// delete and a project delete take them in the same transaction, so a post never brings back a
// deleted balance and a reused number starts without the old count. A counted row left over
// from an older file is not posted.
TEST_P(StockTakeData, CountedRowsGoWithWhatTheyCount) {
    // HT-1 counts item 1 as 9 (book 10) and item 2 as 1; HT-2 counts item 1 as 6 (book 4).
    storeIn(1, "10");
    storeIn(2, "5");
    storeIn(1, "4", kB);
    const QString date = QStringLiteral("2024-05-31");
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "1", "9", date), QString());
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "2", "1", date), QString());
    ASSERT_EQ(dm->Save_StockTakeCount(kB, "1", "6", date), QString());
    const QString countA = dm->Read_StockTake(kA)->countNo, countB = dm->Read_StockTake(kB)->countNo;
    // An older file's leftovers: item 3 has no balance row in HT-1, item 4 is counted in HT-2
    // without ever having moved.
    exec(QStringLiteral("insert into StockCountRow(PDMPDXH,PDMJCKXH,PDMSPSL) values(%1,3,'8'),(%2,4,'2')")
             .arg(countA, countB));

    const QString row2 = value(QStringLiteral("select SLXH from StockList where SLJCKXH=2 and SLHTBH='HT-1'"));
    // Deleting HT-1's balance row for item 2 also removes its counted row, leaving items 1 and the
    // leftover 3.
    ASSERT_EQ(dm->Delete_KCZL_Info(kA, row2, "2"), QString());
    EXPECT_EQ(rows(QStringLiteral("select PDMJCKXH from StockCountRow where PDMPDXH=") + countA +
                   QStringLiteral(" order by PDMJCKXH")),
              QStringLiteral("1;3"));
    // Deleting item 4 from the catalogue removes the counted row HT-2 had for it.
    ASSERT_EQ(dm->Delete_JCK("4"), QString());
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockCountRow where PDMJCKXH=4")), QStringLiteral("0"));

    TDMProject::TStockTakeResult result;
    ASSERT_EQ(dm->Post_StockTake(kA, &result), QString());
    // Only item 1 is posted as a shortage of 10-9; the leftover item 3 is skipped and gets no
    // balance row.
    EXPECT_EQ(result.rows, 1);
    EXPECT_EQ(result.shortage, 1);
    EXPECT_EQ(rows(QStringLiteral("select SLJCKXH, SLKCL from StockList where SLHTBH='HT-1' order by SLJCKXH")),
              QStringLiteral("1|9"));
    expectBalancesEqualMovements("after the post");

    // After HT-2's count is posted, a new count is started, so the project delete below must
    // remove both history and an open count.
    ASSERT_EQ(dm->Post_StockTake(kB), QString());
    ASSERT_EQ(dm->Save_StockTakeCount(kB, "1", "5", date), QString());
    ASSERT_EQ(dm->Delete_XM(kB), QString());
    for (const char* left : {"select count(*) from StockCount where PDHTBH='HT-2'",
                             "select count(*) from StockCountHistory where PDLSHTBH='HT-2'",
                             "select count(*) from StockCountRow where PDMPDXH not in (select PDXH from StockCount)"})
        EXPECT_EQ(value(QString::fromUtf8(left)), QStringLiteral("0")) << left;
    // The contract number used again starts afresh.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-2','新二号楼')"));
    // Once the number is reused, the new project starts with no count and no rows.
    const auto again = dm->Read_StockTake(kB);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->countNo.isEmpty());
    EXPECT_TRUE(again->rows.empty());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

// A backup carries the count in progress and the transfer links: restoring it brings them
// back with the movements, and says nothing of them as foreign content.
TEST_P(StockTakeData, ARestoreBringsBackTheCountAndTheTransferLinks) {
    if (onServer())
        GTEST_SKIP() << "a server is backed up and restored with pg_dump and pg_restore";
    // HT-1 ends up with 6 after the transfer of 4 and has an open count dated 2024-06-30; the
    // backup is taken at this point.
    storeIn(1, "10");
    ASSERT_EQ(dm->Insert_Transfer("1", QStringLiteral("4"), QStringLiteral("2024-06-05"), kA, kB),
              QString());
    ASSERT_EQ(dm->Save_StockTakeCount(kA, QStringLiteral("1"), QStringLiteral("5"),
                                      QStringLiteral("2024-06-30")),
              QString());
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_EQ(dm->Backup_Database(saved), QString());
    const QString before = snapshot();

    // Discarding the count and dropping the links changes the snapshot, which shows the restore
    // below has something to bring back.
    ASSERT_EQ(dm->Discard_StockTake(kA), QString());
    exec(QStringLiteral("delete from StockTransfer"));
    ASSERT_NE(snapshot(), before);
    EXPECT_EQ(dm->Restore_Database(saved, dir.filePath(QStringLiteral("Backup")), nullptr),
              QString());
    // The restore shows no message, so the count and link tables are not reported as foreign
    // content.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(snapshot(), before);
    TDMProject::TTransferPartner partner;
    // false marks the number as an export-out record; its linked half lies in HT-2.
    ASSERT_TRUE(dm->Read_TransferPartner(false, lastKey("SEXH", "StockExport"), partner));
    EXPECT_EQ(partner.projectNo, kB);
}

TEST_P(StockTakeData, ACountSurvivesARestartUntilDiscarded) {
    storeIn(1, "10");
    storeIn(2, "5");
    // Item 1 is typed as 9 and later as 8, item 2 as 0, and the date is changed three times; the
    // last value of each must be the one kept.
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "1", "9", "2024-06-01"), QString());
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "2", "0", "2024-06-02"), QString()); // all gone
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "1", "8", "2024-06-02"), QString()); // typed again
    ASSERT_EQ(dm->Save_StockTakeDate(kA, "2024-06-03"), QString());
    // The database is opened again, so everything below is read back from storage.
    open(); // a restart
    auto take = dm->Read_StockTake(kA);
    ASSERT_TRUE(take);
    EXPECT_FALSE(take->countNo.isEmpty());
    EXPECT_EQ(take->date, QStringLiteral("2024-06-03"));
    ASSERT_EQ(take->rows.size(), 2u);
    EXPECT_EQ(take->rows[0].counted, QStringLiteral("8"));
    // A count of 0 stays "0", unlike an uncounted item, whose count is empty.
    EXPECT_EQ(take->rows[1].counted, QStringLiteral("0"));
    // Another project has no count.
    EXPECT_TRUE(dm->Read_StockTake(kB)->countNo.isEmpty());

    // An emptied cell forgets its quantity; the count stays open.
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "1", "", "2024-06-03"), QString());
    EXPECT_EQ(dm->Read_StockTake(kA)->rows[0].counted, QString());
    ASSERT_EQ(dm->Discard_StockTake(kA), QString());
    EXPECT_TRUE(dm->Read_StockTake(kA)->countNo.isEmpty());
    // Discarding removes every counted row and moves no stock.
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockCountRow")), QStringLiteral("0"));
    EXPECT_EQ(stock(1, kA), QStringLiteral("10"));
    EXPECT_EQ(stock(2, kA), QStringLiteral("5"));
}

TEST_P(StockTakeData, RefusedCountsStoreNothing) {
    storeIn(1, "10");
    const QString before = snapshot();
    // Refused inputs: letters, a negative number, two points, 16 significant digits where at most
    // 15 are allowed, and month 13.
    const struct {
        const char* counted;
        const char* date;
        const char* why;
    } cases[] = {
        {"abc", "2024-06-01", "不是有效的数量"},
        {"-1", "2024-06-01", "不是有效的数量"},
        {"1.2.3", "2024-06-01", "不是有效的数量"},
        {"1234567890123456", "2024-06-01", "数量最多15位有效数字"},
        {"5", "2024-13-01", "不是有效的盘点日期"},
    };
    for (const auto& c : cases) {
        shown.clear();
        const QString error =
            dm->Save_StockTakeCount(kA, "1", QString::fromUtf8(c.counted), QString::fromUtf8(c.date));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << c.counted << " " << error.toStdString();
        ASSERT_EQ(shown.size(), 1) << c.counted;
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("实盘数量保存失败！"))) << c.counted;
        // No open count existed before, and a refused save does not create one.
        EXPECT_EQ(snapshot(), before) << c.counted;
    }
    // With no count open, discarding and changing the date both fail.
    EXPECT_FALSE(dm->Discard_StockTake(kA).isEmpty());
    EXPECT_FALSE(dm->Save_StockTakeDate(kA, "2024-06-01").isEmpty());
    EXPECT_EQ(snapshot(), before);
}

// A balance row whose stock no longer matches its totals: the shortage's export-out is refused
// by the stock guard, and the whole post (the surplus before it included) is undone.
TEST_P(StockTakeData, AFailedAdjustmentUndoesTheWholePost) {
    storeIn(1, "10");
    storeIn(2, "5");
    // Item 1 counted as 11 is a surplus of 1, posted first; item 2 counted as 0 needs an
    // export-out of 5.
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "1", "11", "2024-06-01"), QString());
    ASSERT_EQ(dm->Save_StockTakeCount(kA, "2", "0", "2024-06-01"), QString());
    // Total received is set to 3 while stock stays 5, so the guard refuses the export-out of 5.
    dm->ASQLite3DB.exec(QStringLiteral("update StockList set SLZRKL=3 where SLJCKXH=2"));
    const QString before = snapshot();
    shown.clear();
    const QString error = dm->Post_StockTake(kA);
    EXPECT_TRUE(error.contains(QStringLiteral("大于库存量"))) << error.toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(snapshot(), before);
    // The count stays open, so it can be corrected and posted again.
    EXPECT_FALSE(dm->Read_StockTake(kA)->countNo.isEmpty()); // still open, to be corrected

    // A fault of the engine in the middle of the post: the same.
    dm->ASQLite3DB.exec(QStringLiteral("update StockList set SLZRKL=5 where SLJCKXH=2"));
    // A trigger makes the history insert fail after the movements have been written; the snapshot
    // shows they were undone.
    failOn(QStringLiteral("Fault"), QStringLiteral("insert"), QStringLiteral("StockCountHistory"),
           QStringLiteral("注入故障"));
    const QString consistent = snapshot();
    EXPECT_TRUE(dm->Post_StockTake(kA).contains(QStringLiteral("注入故障")));
    EXPECT_EQ(snapshot(), consistent);
    dropTrigger(QStringLiteral("Fault"), QStringLiteral("StockCountHistory"));
    // With the trigger removed and the totals restored, the same count posts: 10+1 = 11 and 5-5 =
    // 0.
    EXPECT_EQ(dm->Post_StockTake(kA), QString());
    EXPECT_EQ(stock(1, kA), QStringLiteral("11"));
    EXPECT_EQ(stock(2, kA), QStringLiteral("0"));
    expectBalancesEqualMovements("after the post");
}

// ---- transfers -------------------------------------------------------------------------------

TEST_P(StockTakeData, TransferThenChangeAndDeleteEitherHalf) {
    storeIn(1, "10");
    // Returns the numbers of the newest export-out and storage-in, which are the two halves just
    // written.
    const auto transfer = [&](const QString& quantity) {
        EXPECT_EQ(dm->Insert_Transfer("1", quantity, QStringLiteral("2024-06-05"), kA, kB), QString());
        return std::pair{lastKey("SEXH", "StockExport"), lastKey("SSXH", "StockStorage")};
    };
    const auto [out1, in1] = transfer(QStringLiteral("4"));
    EXPECT_EQ(rows(QStringLiteral("select SEJCKXH,SECKSL,SECKRQ,SEHTBH,SEBZ from StockExport")),
              QStringLiteral("1|4|2024-06-05|HT-1|调拨至 HT-2"));
    EXPECT_EQ(rows(QStringLiteral("select SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ from StockStorage where SSXH=") + in1),
              QStringLiteral("1|4|2024-06-05|HT-2|由 HT-1 调入"));
    TDMProject::TTransferPartner partner;
    ASSERT_TRUE(dm->Read_TransferPartner(false, out1, partner));
    EXPECT_EQ(partner.recordNo, in1);
    EXPECT_EQ(partner.projectNo, kB);
    // true marks the number as a storage-in record, and its partner is the export-out in HT-1.
    ASSERT_TRUE(dm->Read_TransferPartner(true, in1, partner));
    EXPECT_EQ(partner.recordNo, out1);
    EXPECT_EQ(partner.projectNo, kA);
    // The second transfer of 1.5 leaves HT-1 at 10-4-1.5 = 4.5 and HT-2 at 4+1.5 = 5.5.
    const auto [out2, in2] = transfer(QStringLiteral("1.5"));

    // Each step gives the balances expected afterwards. A change to either half moves both
    // projects, and a delete of either half removes both halves.
    const struct Step {
        const char* name;
        std::function<QString()> run;
        const char* stockA;
        const char* stockB;
    } steps[] = {
        {"after the transfers", [] { return QString(); }, "4.5", "5.5"},
        {"export-out half 4 -> 3",
         [&, out1 = out1] { return dm->Update_XMCK(out1, "1", "3", "2024-06-06", "改"); }, "5.5", "4.5"},
        {"storage-in half 3 -> 5",
         [&, in1 = in1] { return dm->Update_XMRK(in1, "1", "5", "2024-06-07", "由 HT-1 调入"); }, "3.5", "6.5"},
        {"delete the storage-in half", [&, in2 = in2] { return dm->Delete_XMRK(in2); }, "5", "5"},
        {"delete the export-out half", [&, out1 = out1] { return dm->Delete_XMCK(out1); }, "10", "0"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.run(), QString()) << step.name;
        EXPECT_EQ(stock(1, kA), QString::fromUtf8(step.stockA)) << step.name;
        EXPECT_EQ(stock(1, kB), QString::fromUtf8(step.stockB)) << step.name;
        expectBalancesEqualMovements(step.name);
        // After the storage-in change, the export-out half takes its quantity and date, but it
        // keeps the remark "改" from the step before.
        if (std::string(step.name) == "storage-in half 3 -> 5") {
            // Quantity and date reach the other half; each half keeps its own remark.
            EXPECT_EQ(rows(QStringLiteral("select SECKSL,SECKRQ,SEBZ from StockExport where SEXH=") + out1),
                      QStringLiteral("5|2024-06-07|改"));
            EXPECT_EQ(rows(QStringLiteral("select SSRKSL,SSRKRQ,SSBZ from StockStorage where SSXH=") + in1),
                      QStringLiteral("5|2024-06-07|由 HT-1 调入"));
        }
    }
    // None of the steps showed a message.
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockExport")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockStorage where SSHTBH='HT-2'")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockTransfer")), QStringLiteral("0"));
}

TEST_P(StockTakeData, RefusedTransfersAndTheTargetsStockGuardChangeNothing) {
    // After sending 4 and using 3, HT-2 holds 1 and HT-1 holds 6.
    storeIn(1, "10");
    ASSERT_EQ(dm->Insert_Transfer("1", "4", QStringLiteral("2024-06-05"), kA, kB), QString());
    const QString out = lastKey("SEXH", "StockExport"), in = lastKey("SSXH", "StockStorage");
    // The target uses 3 of the 4 it received.
    ASSERT_EQ(dm->Insert_XMCK("1", "3", QStringLiteral("2024-06-06"), kB, QString()), QString());
    const QString before = snapshot();
    // 6.01 is just above HT-1's 6. Deleting either half would take 4 from HT-2's 1, and a change
    // to 2 would leave it at 1-2 = -1. An empty reason accepts any error text.
    const struct {
        const char* name;
        std::function<QString()> run;
        const char* why;
    } cases[] = {
        {"more than the stock", [&] { return dm->Insert_Transfer("1", "6.01", "2024-06-05", kA, kB); }, "大于库存量"},
        {"to itself", [&] { return dm->Insert_Transfer("1", "1", "2024-06-05", kA, kA); }, "不能是当前项目"},
        {"no target", [&] { return dm->Insert_Transfer("1", "1", "2024-06-05", kA, QString()); }, "没有选择调入项目"},
        {"unknown target", [&] { return dm->Insert_Transfer("1", "1", "2024-06-05", kA, "HT-9"); }, "不存在"},
        {"item not in stock", [&] { return dm->Insert_Transfer("2", "1", "2024-06-05", kA, kB); }, ""},
        {"no quantity", [&] { return dm->Insert_Transfer("1", "0", "2024-06-05", kA, kB); }, "数量必须大于0"},
        {"delete: target would go below 0", [&] { return dm->Delete_XMCK(out); }, "库存量不能小于0"},
        {"change: target would go below 0", [&] { return dm->Update_XMCK(out, "1", "2", "2024-06-05", ""); }, "库存量不能小于0"},
        {"delete the target half", [&] { return dm->Delete_XMRK(in); }, "库存量不能小于0"},
    };
    for (const auto& c : cases) {
        shown.clear();
        const QString error = c.run();
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(shown.size(), 1) << c.name;
        // Each refusal shows one message and leaves every table as it was.
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    expectBalancesEqualMovements("after the refusals");
}

// A fault of the engine in the second half (the target's storage-in): neither project changes.
TEST_P(StockTakeData, AFailureInTheSecondHalfLeavesBothProjectsUntouched) {
    storeIn(1, "10");
    ASSERT_EQ(dm->Insert_Transfer("1", "4", QStringLiteral("2024-06-05"), kA, kB), QString());
    const QString out = lastKey("SEXH", "StockExport"), in = lastKey("SSXH", "StockStorage");
    // Triggers fail every insert, update and delete on StockStorage, so the storage-in half of any
    // transfer write fails.
    for (const char* event : {"insert", "update", "delete"})
        failOn(QStringLiteral("Fault_%1").arg(QLatin1String(event)), QLatin1String(event),
               QStringLiteral("StockStorage"), QStringLiteral("注入故障"));
    const QString before = snapshot();
    const struct {
        const char* name;
        std::function<QString()> run;
    } cases[] = {
        {"transfer", [&] { return dm->Insert_Transfer("1", "2", "2024-06-08", kA, kB); }},
        {"change of the export-out half", [&] { return dm->Update_XMCK(out, "1", "3", "2024-06-08", ""); }},
        {"delete of the export-out half", [&] { return dm->Delete_XMCK(out); }},
    };
    // Each write reaches its export-out half first and then fails on the storage-in half; the
    // unchanged snapshot shows that the export-out part was undone too.
    for (const auto& c : cases) {
        shown.clear();
        EXPECT_TRUE(c.run().contains(QStringLiteral("注入故障"))) << c.name;
        EXPECT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        expectBalancesEqualMovements(c.name);
    }
    Q_UNUSED(in);
}

// Instantiates the fixture's tests for the engines that the macro supplies.
INSTANTIATE_ON_BOTH_ENGINES(StockTakeData);

} // namespace
