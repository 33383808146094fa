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

struct CatalogueData : EngineTest {
    // The catalogue as "number|name|model|unit|remark" lines, by number.
    QStringList catalogue() {
        TQuery q(dm->ASQLite3DB);
        dm->Read_JCK_Info(q);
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

TEST_P(CatalogueData, WritesAndTheOrderedList) {
    int told = 0;
    QObject::connect(&dm->Notifier, &TDataNotifier::catalogueChanged, [&] { ++told; });
    EXPECT_EQ(dm->Insert_JCK(QStringLiteral("10"), QStringLiteral("O'Neil 管"),
                             QStringLiteral("DN50,\"2\""), QStringLiteral("根"), QString()),
              QString());
    EXPECT_EQ(dm->Insert_JCK(QStringLiteral("9"), QStringLiteral("水泥"), QStringLiteral("P.O"),
                             QStringLiteral("袋"), QStringLiteral("r")),
              QString());
    EXPECT_EQ(dm->Insert_JCK(QStringLiteral("2"), QStringLiteral("砂"), QStringLiteral("中"),
                             QStringLiteral("方"), QString()),
              QString());
    EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("2|砂|中|方|"),
                                        QStringLiteral("9|水泥|P.O|袋|r"),
                                        QStringLiteral("10|O'Neil 管|DN50,\"2\"|根|")}));
    EXPECT_EQ(told, 3); // each saved write once

    EXPECT_EQ(dm->Update_JCK(QStringLiteral("9"), QStringLiteral("水泥'"), QStringLiteral("P.I"),
                             QStringLiteral("吨"), QString()),
              QString());
    EXPECT_EQ(dm->Delete_JCK(QStringLiteral("2")), QString());
    // A number that no longer exists changes nothing and is no error.
    EXPECT_EQ(dm->Update_JCK(QStringLiteral("77"), QStringLiteral("x"), QStringLiteral("x"),
                             QStringLiteral("x"), QString()),
              QString());
    EXPECT_EQ(dm->Delete_JCK(QStringLiteral("77")), QString());
    EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("9|水泥'|P.I|吨|"),
                                        QStringLiteral("10|O'Neil 管|DN50,\"2\"|根|")}));
    EXPECT_TRUE(shown.isEmpty());

    // A refused write tells nothing.
    told = 0;
    EXPECT_FALSE(dm->Insert_JCK(QStringLiteral("9"), QStringLiteral("x"), QStringLiteral("x"),
                                QStringLiteral("x"), QString())
                     .isEmpty());
    EXPECT_EQ(told, 0);
}

// Another user's add took the offered number meanwhile: the item gets the next free one and
// the caller learns which; without asking for that, the duplicate is refused as ever.
TEST_P(CatalogueData, ANumberTakenMeanwhileGivesTheNextFreeOne) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC) values(1,'a'),(3,'c');"));
    const QString offered = dm->GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString());
    ASSERT_EQ(offered, QStringLiteral("2"));
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC) values(2,'另一用户');"));
    QString taken;
    EXPECT_EQ(dm->Insert_JCK(offered, QStringLiteral("b"), QStringLiteral("m"), QStringLiteral("个"),
                             QString(), &taken),
              QString());
    EXPECT_EQ(taken, QStringLiteral("4"));
    EXPECT_EQ(catalogue(), (QStringList{"1|a|||", "2|另一用户|||", "3|c|||", "4|b|m|个|"}));
    EXPECT_TRUE(shown.isEmpty());
}

// Every recorded quantity is in the item's unit: while movements or balance rows of any
// project use the item, its unit stays and the refusal names how many; name, model and remark
// stay correctable. An unused item's unit may change.
TEST_P(CatalogueData, TheUnitOfAnItemInUseCannotChange) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','Φ12','吨'),"
                        "(2,'盘螺','Φ8','吨'),(3,'电缆','YJV','米');"
                        "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(3,0,0,0,'HT-2');"
                        "insert into ProjectInfo(PIHTBH) values('HT-1'),('HT-2');"));
    ASSERT_EQ(dm->Insert_XMRK("1", "21.4", "2026-12-01", "HT-1", ""), QString());
    ASSERT_EQ(dm->Insert_XMRK("1", "1", "2026-12-02", "HT-2", ""), QString());
    ASSERT_EQ(dm->Insert_XMCK("1", "0.4", "2026-12-03", "HT-1", ""), QString());
    const struct {
        const char* number;
        const char* name;
        const char* unit;
        QString expected;
    } cases[] = {
        {"1", "螺纹钢", "kg", QStringLiteral("该物品已有3条出入库记录，不能修改单位；名称、规格型号和备注仍可修改。")},
        {"1", "螺纹钢 HRB400E", "吨", QString()}, // the name is corrected, the unit kept
        {"1", "螺纹钢 HRB400E", " 吨 ", QString()}, // blanks around it are the same unit
        {"3", "电缆", "卷", QStringLiteral("该物品已有1条库存记录，不能修改单位；名称、规格型号和备注仍可修改。")},
        {"2", "盘螺", "kg", QString()}, // never moved
    };
    for (const auto& c : cases) {
        shown.clear();
        const QStringList before = catalogue();
        const QString error = dm->Update_JCK(c.number, c.name, QStringLiteral("Φ12"), c.unit, QStringLiteral("备注"));
        EXPECT_EQ(error, c.expected) << c.number << c.unit;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(catalogue(), before);
            EXPECT_EQ(shown, QStringList{QStringLiteral("基础库数据更新失败！") + c.expected});
        }
    }
    EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("1|螺纹钢 HRB400E|Φ12| 吨 |备注"),
                                        QStringLiteral("2|盘螺|Φ12|kg|备注"),
                                        QStringLiteral("3|电缆|YJV|米|")}));
}

TEST_P(CatalogueData, FailedWritesReportAndStoreNothing) {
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

    exec(says("drop view V_StockList; drop table StockBase;", "drop table StockBase cascade;"));
    shown.clear();
    TQuery list(dm->ASQLite3DB);
    dm->Read_JCK_Info(list);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("基础库数据获取失败！") +
                                    says("no such table", "relation \"stockbase\" does not exist")))
        << shown[0].toStdString();
    EXPECT_FALSE(list.Active());
}

TEST_P(CatalogueData, ImportAddsNewRowsWithTheFirstFreeNumbers) {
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

    // Nothing in row 2: nothing read further, nothing added.
    EXPECT_EQ(import({{"", "A2 为空", "个", ""}, {"第三行", "x", "x", ""}}, added), QString());
    EXPECT_EQ(added, 0);
    EXPECT_EQ(catalogue().size(), 8);
}

TEST_P(CatalogueData, AFailingRowLeavesNoRowOfTheImport) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'原有','a','b');") +
         says("create trigger refuse before insert on StockBase when new.SBMC='坏行' "
              "begin select raise(abort, 'refused'); end;",
              "create function refuse_f() returns trigger language plpgsql as $$ begin "
              "if new.SBMC='坏行' then raise exception 'refused'; end if; return new; end $$;"
              "create trigger refuse before insert on StockBase for each row execute function "
              "refuse_f();"));
    Sheet sheet;
    for (int row = 2; row <= 12; ++row)
        sheet.push_back({row == 10 ? QStringLiteral("坏行") : QStringLiteral("物品%1").arg(row),
                         QStringLiteral("型号"), QStringLiteral("个"), QString()});
    int added = -1;
    const QString error = import(sheet, added);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(error.startsWith(QStringLiteral("refused\n\ninsert into StockBase")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("'坏行'")));

    // A cell that cannot be read fails it the same way.
    dropTrigger(QStringLiteral("refuse"), QStringLiteral("StockBase"));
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
    const QString missing = import(sheet, added);
    EXPECT_TRUE(missing.startsWith(says("no such table: StockBase", "relation \"stockbase\" does not exist")))
        << missing.toStdString();
    EXPECT_EQ(added, 0);

    exec(QStringLiteral("alter table Other rename to StockBase;"));
    EXPECT_EQ(catalogue(), QStringList{QStringLiteral("1|原有|a|b|")});
    EXPECT_TRUE(shown.isEmpty()); // the window reports the import's failures itself
}

INSTANTIATE_ON_BOTH_ENGINES(CatalogueData);

// ---- the preview: heading and the fate of every row ------------------------------------------

// A worksheet from row 1 on.
QString cellOf(const Sheet& sheet, int row, int column) {
    const size_t r = size_t(row - 1);
    if (row < 1 || r >= sheet.size() || column < 1 || size_t(column) > sheet[r].size())
        return QString();
    return sheet[r][size_t(column - 1)];
}

struct ImportPreview : CatalogueData {
    QString preview(const Sheet& sheet, TImportPlan& plan) {
        int columns = 0;
        for (const auto& row : sheet)
            columns = std::max(columns, int(row.size()));
        return dm->Preview_JCKPL([&](int r, int c) { return cellOf(sheet, r, c); },
                                 int(sheet.size()), columns, plan);
    }
    static QStringList fates(const TImportPlan& plan) {
        QStringList out;
        for (const TImportRow& r : plan.rows)
            out << QStringLiteral("%1 %2").arg(r.sheetRow).arg(ImportFateText(r.fate));
        return out;
    }
    void SetUp() override {
        CatalogueData::SetUp();
        if (IsSkipped())
            return;
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values"
                            "(1,'螺纹钢','HRB400','吨',''),(3,' 旧导入 ','x','个','')"));
    }
};

TEST_P(ImportPreview, EveryRowGetsItsFate) {
    // Columns in another order than the template's, with a column the import does not take.
    const Sheet sheet{
        {"单位", "备注", "物品名称", "其他", "规格型号"},
        {"吨", "", "螺纹钢", "a", "HRB400"},       // 2 in the catalogue
        {"根", "r", "角钢", "", "L50*5"},          // 3 new
        {" 根 ", "", " 角钢", "", "L50*5 "},       // 4 the same item after trimming
        {"个", "", "空规格", "", "  "},            // 5
        {"", "", "空单位", "", "x"},               // 6
        {"个", "", " 旧导入 ", "", "x"},           // 7 stored with its blanks long ago
        {"米", "", "螺纹钢", "", "HRB500"},        // 8 another model: new
        {"", "", "", "", ""},                      // 9 empty: not listed, ends the list
        {"个", "", "空行之后", "", "x"},           // 10
        {"", "", "", "", ""},
        {"个", "只有单位", "", "", ""},            // 12
    };
    TImportPlan plan;
    ASSERT_EQ(preview(sheet, plan), QString());
    EXPECT_EQ(fates(plan), (QStringList{"2 已在基础库中", "3 新增", "4 文件中重复", "5 缺少规格型号",
                                        "6 缺少单位", "7 已在基础库中", "8 新增", "10 空行后未读",
                                        "12 空行后未读"}));
    EXPECT_EQ(plan.rows[1].name + QLatin1Char('|') + plan.rows[1].model + QLatin1Char('|') +
                  plan.rows[1].unit + QLatin1Char('|') + plan.rows[1].remark,
              QStringLiteral("角钢|L50*5|根|r"));
    EXPECT_EQ(plan.summary(), QStringLiteral("将添加 2 条，跳过 7 条（已在基础库中 2 条，文件中重复 1 "
                                             "条，缺少规格型号 1 条，缺少单位 1 条，空行后未读 2 条）"));

    // Confirmed: the two new rows, trimmed, numbered from the first free number.
    int added = -1;
    EXPECT_EQ(dm->Import_JCKPL(plan, QStringLiteral("/tmp/a.xlsx"), added), QString());
    EXPECT_EQ(added, 2);
    EXPECT_EQ(catalogue(), (QStringList{"1|螺纹钢|HRB400|吨|", "2|角钢|L50*5|根|r",
                                        "3| 旧导入 |x|个|", "4|螺纹钢|HRB500|米|"}));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(ImportPreview, TheHeadingIsCheckedAndFoundBelowATitle) {
    const struct {
        Sheet sheet;
        const char* result; // the refusal's start, or the heading row and the fates
    } cases[] = {
        // The template.
        {{{"物品名称", "规格型号", "单位", "备注"}, {"砂", "中", "方"}}, "1: 2 新增"},
        // The program's export: 序号 first, titles above it, the totals row last.
        {{{"基础库管理"},
          {"项目：一号楼", "", "导出时间：2024-03-15"},
          {"序号", "物品名称", "规格型号", "单位", "备注"},
          {"1", "螺纹钢", "HRB400", "吨", ""},
          {"共计：", "1", "条记录", "", ""}},
         "3: 4 已在基础库中, 5 合计行"},
        // Without 备注 the remarks stay empty.
        {{{"规格型号", "物品名称", "单位"}, {"中", "砂", "方"}}, "1: 2 新增"},
        // No heading: the first item was lost once; now the file is refused.
        {{{"螺纹钢", "HRB400", "吨", ""}, {"砂", "中", "方", ""}}, "工作表的前10行中没有基础库的表头。"},
        {{{"物品名称", "规格", "单位"}}, "第1行的表头缺少“规格型号”。"},
        {{{"物品名称", "规格型号"}}, "第1行的表头缺少“单位”。"},
        {{{"物品名称", "规格型号", "单位", "物品名称"}}, "第1行的表头中“物品名称”出现了不止一次"},
    };
    for (const auto& c : cases) {
        TImportPlan plan;
        const QString failure = preview(c.sheet, plan);
        const QString expected = QString::fromUtf8(c.result);
        if (expected.contains(QLatin1Char(':'))) {
            ASSERT_EQ(failure, QString()) << c.result;
            EXPECT_EQ(QString::number(plan.columns.headingRow) + QStringLiteral(": ") +
                          fates(plan).join(QStringLiteral(", ")),
                      expected);
        } else {
            EXPECT_TRUE(failure.startsWith(expected)) << failure.toStdString();
            // The refusal names what is expected.
            EXPECT_TRUE(failure.contains(QStringLiteral("“物品名称”“规格型号”“单位”“备注”")))
                << failure.toStdString();
            EXPECT_TRUE(plan.rows.empty());
        }
    }
    EXPECT_TRUE(shown.isEmpty()); // the window reports refusals itself
}

// ---- undo ----------------------------------------------------------------------------------

TEST_P(ImportPreview, UndoRemovesExactlyTheLastImportsItems) {
    const QStringList before = catalogue();
    EXPECT_EQ(dm->Read_LastImport()->id, 0);
    const Sheet sheet{{"物品名称", "规格型号", "单位", "备注"},
                      {"砂", "中", "方", ""}, {"石子", "5-25", "方", ""}, {"水泥", "P.O", "袋", ""}};
    TImportPlan plan;
    ASSERT_EQ(preview(sheet, plan), QString());
    int added = 0;
    ASSERT_EQ(dm->Import_JCKPL(plan, QStringLiteral("基础库.xlsx"), added), QString());
    ASSERT_EQ(added, 3);
    const auto last = dm->Read_LastImport();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count, 3);
    EXPECT_EQ(last->fileName, QStringLiteral("基础库.xlsx"));
    EXPECT_FALSE(last->undone);

    // Used by a movement or a balance: refused, named, nothing changes.
    exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values(2,'1','2024-01-01','HT');"
                        "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(5,0,0,0,'HT');"));
    const QStringList imported = catalogue();
    QStringList inUse;
    int removed = -1, kept = -1;
    EXPECT_EQ(dm->Undo_Import(last->id, inUse, removed, kept), QString());
    EXPECT_EQ(inUse, (QStringList{"砂 中 方", "水泥 P.O 袋"}));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(catalogue(), imported);

    // Free again, and one item changed by hand since: that one stays.
    exec(QStringLiteral("delete from StockStorage; delete from StockList;"
                        "update StockBase set SBGG='5-31.5' where SBMC='石子';"));
    EXPECT_EQ(dm->Undo_Import(last->id, inUse, removed, kept), QString());
    EXPECT_TRUE(inUse.isEmpty());
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(catalogue(), before + QStringList{"4|石子|5-31.5|方|"});
    EXPECT_TRUE(dm->Read_LastImport()->undone);

    // A number freed by a delete and taken by another item since is that item's.
    exec(QStringLiteral("delete from StockBase where SBXH=4;"));
    ASSERT_EQ(dm->Import_JCKPL(plan, QString(), added), QString());
    const qint64 again = dm->Read_LastImport()->id;
    exec(QStringLiteral("delete from StockBase where SBMC='砂';"
                        "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(2,'手工','y','个');"));
    EXPECT_EQ(dm->Undo_Import(again, inUse, removed, kept), QString());
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(catalogue(), (QStringList{"1|螺纹钢|HRB400|吨|", "2|手工|y|个|", "3| 旧导入 |x|个|"}));
    EXPECT_TRUE(shown.isEmpty());
}

// A file whose import tables are gone (a restore makes the delivered tables only) still
// imports; there is then nothing to undo.
TEST_P(ImportPreview, WithoutImportRecordsTheImportStillWorks) {
    exec(QStringLiteral("drop table ImportBatchItem; drop table ImportBatch;"));
    const Sheet sheet{{"物品名称", "规格型号", "单位"}, {"砂", "中", "方"}};
    TImportPlan plan;
    ASSERT_EQ(preview(sheet, plan), QString());
    int added = 0;
    EXPECT_EQ(dm->Import_JCKPL(plan, QString(), added), QString());
    EXPECT_EQ(added, 1);
    EXPECT_EQ(dm->Read_LastImport()->id, 0);
}

INSTANTIATE_ON_BOTH_ENGINES(ImportPreview);

} // namespace
