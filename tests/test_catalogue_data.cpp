// The catalogue's data operations and the data side of the batch import.
#include "DataModuleFixture.h"
#include "GbkCodec.h"
#include "TestDb.h"
#include "UDM.h"
#include "uProgLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Sheet = std::vector<std::vector<QString>>; // rows from 2 on, columns 1..4

struct CatalogueData : DataModuleTest {
    // The catalogue as "number|name|model|unit|remark" lines, by number.
    QStringList catalogue() {
        dm->Read_JCK_Info(QString());
        TQuery& q = dm->ASQLite3Query_JCK;
        QStringList rows;
        for (int r = 0; r < q.RecordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << q.ValueText(r, c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString import(const Sheet& sheet, int& added) {
        return dm->Import_JCKPL(
            [&](int row, int column) -> QString {
                const size_t r = size_t(row - 2);
                if (row < 2 || r >= sheet.size() || size_t(column) > sheet[r].size())
                    return QString();
                return sheet[r][size_t(column - 1)];
            },
            added);
    }
};

TEST_F(CatalogueData, WritesAndTheOrderedList) {
    EXPECT_EQ(dm->Insert_JCK(QStringLiteral("10"), QStringLiteral("O'Neil 管"),
                             QStringLiteral("DN50,\"2\""), QStringLiteral("根"), QString()),
              QString());
    EXPECT_EQ(dm->ASQLite3Query_JCK.SQL(),
              QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ)values('10','O''Neil "
                             "管','DN50,\"2\"','根','')"));
    EXPECT_FALSE(dm->ASQLite3Query_JCK.Active()); // the caller re-reads
    EXPECT_EQ(dm->Insert_JCK(QStringLiteral("9"), QStringLiteral("水泥"), QStringLiteral("P.O"),
                             QStringLiteral("袋"), QStringLiteral("r")),
              QString());
    EXPECT_EQ(dm->Insert_JCK(QStringLiteral("2"), QStringLiteral("砂"), QStringLiteral("中"),
                             QStringLiteral("方"), QString()),
              QString());
    EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("2|砂|中|方|"),
                                        QStringLiteral("9|水泥|P.O|袋|r"),
                                        QStringLiteral("10|O'Neil 管|DN50,\"2\"|根|")}));

    EXPECT_EQ(dm->Update_JCK(QStringLiteral("9"), QStringLiteral("水泥'"), QStringLiteral("P.I"),
                             QStringLiteral("吨"), QString()),
              QString());
    EXPECT_EQ(dm->ASQLite3Query_JCK.SQL(),
              QStringLiteral("update StockBase set SBMC='水泥''',SBGG='P.I',SBDW='吨',SBBZ='' "
                             "where SBXH=9 "));
    EXPECT_EQ(dm->Delete_JCK(QStringLiteral("2")), QString());
    // A number that no longer exists changes nothing and is no error.
    EXPECT_EQ(dm->Update_JCK(QStringLiteral("77"), QStringLiteral("x"), QStringLiteral("x"),
                             QStringLiteral("x"), QString()),
              QString());
    EXPECT_EQ(dm->Delete_JCK(QStringLiteral("77")), QString());
    EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("9|水泥'|P.I|吨|"),
                                        QStringLiteral("10|O'Neil 管|DN50,\"2\"|根|")}));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(CatalogueData, FailedWritesReportAndStoreNothing) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC) values(1,'a');"));
    const struct {
        std::function<QString()> run;
        const char* message;
        const char* source;
    } cases[] = {
        {[&] { return dm->Insert_JCK("1", "b", "b", "b", ""); }, "基础库数据添加失败！", "Insert_JCK"},
        // What a failed number allocation hands over.
        {[&] { return dm->Insert_JCK("0", "b", "b", "b", ""); }, "基础库数据添加失败！", "Insert_JCK"},
        {[&] { return dm->Update_JCK("1 or 1=1", "b", "b", "b", ""); }, "基础库数据更新失败！",
         "Update_JCK"},
        {[&] { return dm->Delete_JCK(""); }, "基础库数据删除失败！", "Delete_JCK"},
    };
    for (const auto& c : cases) {
        shown.clear();
        const QString error = c.run();
        EXPECT_FALSE(error.isEmpty()) << c.source;
        ASSERT_EQ(shown.size(), 1) << c.source;
        EXPECT_EQ(shown[0], QString::fromUtf8(c.message) + error);
        EXPECT_TRUE(logText().contains(QStringLiteral("TDMProject.") + QLatin1String(c.source)));
    }
    EXPECT_EQ(catalogue(), QStringList{QStringLiteral("1|a|||")});

    exec(QStringLiteral("drop view V_StockList; drop table StockBase;"));
    shown.clear();
    dm->Read_JCK_Info(QString());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("基础库数据获取失败！no such table")));
    EXPECT_FALSE(dm->ASQLite3Query_JCK.Active());
}

TEST_F(CatalogueData, ImportAddsNewRowsWithTheFirstFreeNumbers) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values"
                        "(1,'水泥','P.O 42.5','袋','旧'),(2,'砂','中','方',''),(4,'石','碎','方','');"));
    const Sheet sheet = {
        {"水泥", "P.O 42.5", "袋", "另一备注"}, // exists: the remark does not matter
        {" 水泥 ", "P.O 42.5", "袋", ""},        // blanks make it another item, kept as typed
        {"钢管,镀锌", "1.5", "米", "含,逗号"},    // commas no longer cut the check apart
        {"O'Neil", "DN50 \"2\"", "根", "it's"},
        {"钢管,镀锌", "1.5", "米", "again"},      // repeated in the file: added once
        {"空规格", "", "", ""},
        {"石", "碎", "吨", "2024-03-15"},         // differs from item 4 by unit only
        {"", "下面", "不", "读"},
        {"不导入", "x", "x", "x"},
    };
    int added = -1;
    EXPECT_EQ(import(sheet, added), QString());
    EXPECT_EQ(added, 5);
    EXPECT_EQ(catalogue(), (QStringList{
                               QStringLiteral("1|水泥|P.O 42.5|袋|旧"),
                               QStringLiteral("2|砂|中|方|"),
                               QStringLiteral("3| 水泥 |P.O 42.5|袋|"),
                               QStringLiteral("4|石|碎|方|"),
                               QStringLiteral("5|钢管,镀锌|1.5|米|含,逗号"),
                               QStringLiteral("6|O'Neil|DN50 \"2\"|根|it's"),
                               QStringLiteral("7|空规格|||"),
                               QStringLiteral("8|石|碎|吨|2024-03-15"),
                           }));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(dm->ASQLite3Query_JCKPL.SQL().startsWith(
        QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values (")));

    // Nothing in row 2: nothing read further, nothing added.
    EXPECT_EQ(import({{"", "A2 为空", "个", ""}, {"第三行", "x", "x", ""}}, added), QString());
    EXPECT_EQ(added, 0);
    EXPECT_EQ(catalogue().size(), 8);
}

TEST_F(CatalogueData, AFailingRowLeavesNoRowOfTheImport) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'原有','a','b');"
                        "create trigger refuse before insert on StockBase when new.SBMC='坏行' "
                        "begin select raise(abort, 'refused'); end;"));
    Sheet sheet;
    for (int row = 2; row <= 12; ++row)
        sheet.push_back({row == 10 ? QStringLiteral("坏行") : QStringLiteral("物品%1").arg(row),
                         QStringLiteral("型号"), QStringLiteral("个"), QString()});
    int added = -1;
    const QString error = import(sheet, added);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(error.startsWith(QStringLiteral("refused\n\ninsert into StockBase")));
    EXPECT_TRUE(error.contains(QStringLiteral("'坏行'")));

    // A cell that cannot be read fails it the same way.
    exec(QStringLiteral("drop trigger refuse;"));
    const QString unreadable = dm->Import_JCKPL(
        [](int row, int column) -> QString {
            if (row == 10)
                throw TAppError(QStringLiteral("无法读取单元格"));
            return row <= 12 ? QStringLiteral("r%1c%2").arg(row).arg(column) : QString();
        },
        added);
    EXPECT_EQ(unreadable, QStringLiteral("无法读取单元格"));
    EXPECT_EQ(added, 0);

    // So does a catalogue the check cannot read.
    exec(QStringLiteral("drop view V_StockList; drop view V_StockStorage; drop view V_StockExport;"
                        "alter table StockBase rename to Other;"));
    EXPECT_TRUE(import(sheet, added).startsWith(QStringLiteral("no such table: StockBase")));
    EXPECT_EQ(added, 0);

    exec(QStringLiteral("alter table Other rename to StockBase;"));
    EXPECT_EQ(catalogue(), QStringList{QStringLiteral("1|原有|a|b|")});
    EXPECT_TRUE(shown.isEmpty()); // the window reports the import's failures itself
}

} // namespace
