// Project operations of the data module: writing one project, the list order, and removing a
// project with all its data in one transaction.
#include "DataModuleFixture.h"
#include "GbkCodec.h"
#include "TestDb.h"
#include "UDM.h"
#include "uProgLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds the twelve values a project write takes, with only the number and the name filled in;
// every other slot is an empty string, so a test that needs one more column sets that slot itself.
QStringList project(const QString& number, const QString& name) {
    QStringList values(12);
    values[0] = number;
    values[1] = name;
    return values;
}

// The fixture runs on both engines through the instantiation below. field reads one ProjectInfo
// column by contract number, and it quotes the number so apostrophes and percent signs reach the
// query as plain text.
struct ProjectData : EngineTest {
    QString field(const QString& number, const QString& column) {
        return dm->ReadFieldValue(QStringLiteral("ProjectInfo"), column,
                                  QStringLiteral(" where PIHTBH=") + QuotedStr(number));
    }
    // Three projects whose numbers a pattern match would confuse, each with one row of every
    // kind; which kinds "HT%" keeps is up to the caller.
    void threeProjects(bool exports, bool storages, bool balances) {
        // Each call clears the four tables first, so it always starts from exactly three projects.
        // The numbers are picked so that a LIKE 'HT%' would match all three, while an equality
        // match finds only the first.
        exec(QStringLiteral(
            "delete from ProjectInfo; delete from StockExport; delete from StockStorage;"
            "delete from StockList;"
            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT%','甲'),('HT-1','乙'),('HTX','丙');"));
        for (const char* n : {"HT%", "HT-1", "HTX"}) {
            const QString q = QuotedStr(QString::fromLatin1(n));
            // Only the project numbered HT% is the target. The other two always get one row of
            // each kind, so after HT% is deleted each stock table must still hold exactly two
            // rows.
            const bool target = QString::fromLatin1(n) == QStringLiteral("HT%");
            if (!target || exports)
                exec(QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SEHTBH) values(1,'1',%1);").arg(q));
            if (!target || storages)
                exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSHTBH) values(1,'2',%1);").arg(q));
            if (!target || balances)
                exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(1,1,2,1,%1);").arg(q));
        }
    }
};

INSTANTIATE_ON_BOTH_ENGINES(ProjectData);

TEST_P(ProjectData, InsertStoresTrimmedValuesExactlyAndUpdateKeepsTheKey) {
    // Every value has blanks and a tab around it plus an apostrophe and a percent sign. The reads
    // below show that the insert trims both ends but keeps the quote and the percent: slot 1 is
    // stored as 值1'% and slot 11 as 值11'%.
    QStringList values;
    for (int i = 0; i < 12; ++i)
        values << QStringLiteral(" \t值%1'% ").arg(i);
    // The number is trimmed the same way, which is why the reads below can find it without its
    // blanks.
    values[0] = QStringLiteral("  O'Hara 50%  ");
    EXPECT_EQ(dm->Insert_XM(values), QString());
    EXPECT_EQ(field(QStringLiteral("O'Hara 50%"), QStringLiteral("PIXMMC")), QStringLiteral("值1'%"));
    EXPECT_EQ(field(QStringLiteral("O'Hara 50%"), QStringLiteral("PIBZ")), QStringLiteral("值11'%"));

    // The update finds the row by the number in slot 0. The name comes back trimmed, the date in
    // slot 4 is stored as given, and PIYZF, passed empty, reads back empty.
    QStringList changed = project(QStringLiteral("O'Hara 50%"), QStringLiteral(" 新名称 "));
    changed[4] = QStringLiteral("2024-03-15");
    EXPECT_EQ(dm->Update_XM(changed), QString());
    EXPECT_EQ(field(QStringLiteral("O'Hara 50%"), QStringLiteral("PIXMMC")), QStringLiteral("新名称"));
    EXPECT_EQ(field(QStringLiteral("O'Hara 50%"), QStringLiteral("PIQDRQ")), QStringLiteral("2024-03-15"));
    EXPECT_EQ(field(QStringLiteral("O'Hara 50%"), QStringLiteral("PIYZF")), QString());

    // An unknown number changes nothing and is no failure.
    EXPECT_EQ(dm->Update_XM(project(QStringLiteral("O'Hara%"), QStringLiteral("x"))), QString());
    // The check counts rows with name x, so the unknown number neither created a row nor renamed
    // the existing one. An empty shown means no message was displayed anywhere in the test.
    EXPECT_EQ(count(QStringLiteral("ProjectInfo"), QStringLiteral(" where PIXMMC='x'")), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(ProjectData, WriteFailuresAreReportedAndReturned) {
    EXPECT_EQ(dm->Insert_XM(project(QStringLiteral("HT-1"), QStringLiteral("甲"))), QString());
    // A second insert of the same number breaks the engine's unique key. The returned text is
    // shown once after the insert-failure prefix, and the log holds both the method tag and the
    // engine's own wording; says picks the phrase for the engine under test.
    const QString duplicate = dm->Insert_XM(project(QStringLiteral("HT-1"), QStringLiteral("乙")));
    // The storekeeper reads what happened in Chinese; the engine's words are in the log.
    EXPECT_TRUE(duplicate.startsWith(QStringLiteral("要保存的数据与已有的记录重复")))
        << duplicate.toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("项目管理数据添加失败！") + duplicate);
    EXPECT_TRUE(logText().contains(QStringLiteral("TDMProject.Insert_XM $ 项目管理数据添加失败！")));
    EXPECT_TRUE(logText().contains(says("UNIQUE constraint failed", "duplicate key value")));

    // Eleven values would shift every column: refused before any statement runs.
    EXPECT_FALSE(dm->Update_XM(QStringList(11)).isEmpty());
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("项目管理数据更新失败！")));
    // The stored name is still 甲, so the refused eleven-value update changed no column of the
    // existing row.
    EXPECT_EQ(field(QStringLiteral("HT-1"), QStringLiteral("PIXMMC")), QStringLiteral("甲"));
}

TEST_P(ProjectData, ListIsOrderedAsTextAndAFailedReadLeavesItEmpty) {
    // They are inserted in this order, and the read returns 10, 9, HT%, HT-2, which shows the list
    // sorts by number as text: "10" comes before "9" because '1' < '9', and '%' (0x25) comes
    // before '-' (0x2D).
    for (const char* n : {"9", "10", "HT-2", "HT%"})
        dm->Insert_XM(project(QString::fromLatin1(n), QStringLiteral("p")));
    TQuery list(dm->ASQLite3DB);
    dm->Read_XM_Info(list);
    QStringList order;
    for (int r = 0; r < list.RecordCount(); ++r)
        order << list.ValueText(r, 0);
    EXPECT_EQ(order, (QStringList{"10", "9", "HT%", "HT-2"}));

    // A column that does not exist makes the read fail. The query is left inactive instead of
    // keeping the earlier rows, and exactly one message appears: the read-failure prefix followed
    // by the engine's error.
    dm->Read_XM_Info(list, {QStringLiteral("nosuch"), QStringLiteral("1")});
    EXPECT_FALSE(list.Active());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("项目管理数据获取失败！") +
                                    says("no such column: nosuch", "column \"nosuch\" does not exist")))
        << shown[0].toStdString();
}

TEST_P(ProjectData, DeleteRemovesOnlyThatProjectAndLogsWhatItHad) {
    const QString exportsGone = QStringLiteral("删除编号为HT%的出库信息！");
    const QString storagesGone = QStringLiteral("删除编号为HT%的入库信息！");
    const QString balancesGone = QStringLiteral("删除编号为HT%的库存总览信息！");
    // Each case says which kinds of rows the target project has; the first case has none and the
    // last has all three.
    const struct {
        bool exports, storages, balances;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exports << c.storages << c.balances);
        threeProjects(c.exports, c.storages, c.balances);
        // Only the log text written by this delete is inspected, so lines from earlier iterations
        // do not count. An entry for a kind must appear once when the project had rows of that
        // kind, and never otherwise.
        const qsizetype logBefore = logText().size();
        EXPECT_EQ(dm->Delete_XM(QStringLiteral("HT%")), QString());
        const QString written = logText().mid(logBefore);
        EXPECT_EQ(written.count(exportsGone), c.exports ? 1 : 0);
        EXPECT_EQ(written.count(storagesGone), c.storages ? 1 : 0);
        EXPECT_EQ(written.count(balancesGone), c.balances ? 1 : 0);
        if (c.exports) {
            EXPECT_TRUE(written.contains(QStringLiteral("TDMProject.Delete_XM $ ") + exportsGone));
        }

        // After each delete, two projects and two rows per stock table remain. The percent in HT%
        // was therefore taken literally, and the HT-1 and HTX rows survived.
        EXPECT_EQ(count(QStringLiteral("ProjectInfo")), 2);
        EXPECT_EQ(count(QStringLiteral("ProjectInfo"), QStringLiteral(" where PIHTBH='HT%'")), 0);
        for (const char* table : {"StockExport", "StockStorage", "StockList"})
            EXPECT_EQ(count(QString::fromLatin1(table)), 2) << table;
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(ProjectData, AFailureAnywhereInTheDeleteKeepsEverything) {
    threeProjects(true, true, true);
    // The last step of the cascade fails; the earlier ones must come back.
    failOn(QStringLiteral("keep"), QStringLiteral("delete"), QStringLiteral("StockList"),
           QStringLiteral("库存被锁定"));
    // failOn installs a trigger named keep that raises the given text on deletes from StockList.
    // The returned error starts with that text and is also shown after the delete-failure prefix.
    const QString error = dm->Delete_XM(QStringLiteral("HT%"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("库存被锁定")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("项目管理数据删除失败！") + error);
    // All three projects and three rows per table are back, so the export and storage deletes that
    // ran before StockList were rolled back with it.
    EXPECT_EQ(count(QStringLiteral("ProjectInfo")), 3);
    for (const char* table : {"StockExport", "StockStorage", "StockList"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 3) << table;
    // The entries written before the failure stay, followed by the failure.
    const QString text = logText();
    // The storage entry is found before the failure entry: log lines written during the failed
    // delete stay in the log even though the data they describe was restored.
    const qsizetype storages = text.indexOf(QStringLiteral("删除编号为HT%的入库信息！"));
    EXPECT_GE(storages, 0);
    EXPECT_GT(text.indexOf(QStringLiteral("项目管理数据删除失败！")), storages);
    // The connection is usable again: nothing was left half open.
    dropTrigger(QStringLiteral("keep"), QStringLiteral("StockList"));
    // Once the trigger is dropped, the same delete succeeds on the same connection, and StockList
    // drops to the two rows of the other projects.
    EXPECT_EQ(dm->Delete_XM(QStringLiteral("HT%")), QString());
    EXPECT_EQ(count(QStringLiteral("StockList")), 2);
}

} // namespace
