// Safety stock in the data module: limits kept and refused, and the warning list's figures
// (shortfall, average use of the last 30 days, days left) worked out by hand.
#include "DataModuleFixture.h"
#include "UDM.h"

#include <gtest/gtest.h>

namespace {

struct WarningData : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                            "(1,'螺纹钢','HRB400','吨'),(2,'水泥','P.O 42.5','袋'),"
                            "(3,'电缆','YJV','米'),(4,'砂','中砂','方')"));
        exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一'),('HT-2','二')"));
        CurrentProjectNo = QStringLiteral("HT-1");
    }
    void exec(const QString& sql) { dm->ASQLite3DB.exec(sql); }
    void in(const char* item, const char* q, const char* date, const char* project = "HT-1") {
        ASSERT_EQ(dm->Insert_XMRK(item, q, date, project, QString()), QString()) << item << q;
    }
    void out(const char* item, const char* q, const char* date, const char* project = "HT-1") {
        ASSERT_EQ(dm->Insert_XMCK(item, q, date, project, QString()), QString()) << item << q;
    }
    QString limits(const char* project, const QStringList& items, const char* min, const char* max) {
        return dm->Save_StockLimits(project, items, min, max);
    }
    // How many items of the project are below their minimum (the status bar's count).
    int below(const char* project) {
        int count = -1;
        EXPECT_TRUE(dm->Read_StockLimits(QString::fromUtf8(project), &count).has_value());
        return count;
    }
    // One warning row as text, by field name.
    static QString cell(const TQuery& q, int row, const char* field) {
        return q.ValueText(row, q.FieldIndex(QLatin1String(field)));
    }
};

INSTANTIATE_ON_BOTH_ENGINES(WarningData);

// Today is 2024-03-31: the 30 days are 03-02 .. 03-31, both ends included.
TEST_P(WarningData, ListGivesShortfallAverageUseAndDaysLeft) {
    // 螺纹钢: stock 120 - 95 = 25 below 40; use 30 + 15 = 45 in the days (the 50 of 02-15 is
    // older, HT-2's use is another project's): 1.5 a day, 25 / 1.5 = 16.7 -> 16 whole days.
    in("1", "100", "2024-02-01");
    in("1", "20", "2024-03-10");
    out("1", "50", "2024-02-15");
    out("1", "30", "2024-03-02");
    out("1", "15", "2024-03-31");
    in("1", "100", "2024-03-01", "HT-2");
    out("1", "60", "2024-03-20", "HT-2");
    // 水泥: 10.5 - 0.1 - 0.2 = 10.2 below 10.3, a shortfall of exactly 0.1; 0.3 used: 0.01 a
    // day, 1020 days.
    in("2", "10.5", "2024-03-01");
    out("2", "0.1", "2024-03-30");
    out("2", "0.2", "2024-03-31");
    // 电缆: 500 above the maximum 100, never used.
    in("3", "500", "2024-01-05");
    // 砂: exactly at its minimum: no warning.
    in("4", "5", "2024-03-01");
    ASSERT_EQ(limits("HT-1", {"1"}, "40", ""), QString());
    ASSERT_EQ(limits("HT-1", {"2"}, "10.3", "50"), QString());
    ASSERT_EQ(limits("HT-1", {"3"}, "0", "100"), QString());
    ASSERT_EQ(limits("HT-1", {"4"}, "5", "5"), QString());
    ASSERT_EQ(limits("HT-2", {"1"}, "1000", ""), QString());

    TQuery q(dm->ASQLite3DB);
    ASSERT_TRUE(dm->Read_StockWarnings(q, QStringLiteral("HT-1"), {}, QDate(2024, 3, 31)));
    ASSERT_EQ(q.RecordCount(), 3);
    struct Row {
        const char *item, *stock, *min, *max, *shortfall, *excess, *last, *average, *days, *kind;
    } expected[] = {
        {"1", "25", "40", "", "15", "", "2024-03-10", "1.5", "16", "低于最低库存"},
        {"2", "10.2", "10.3", "50", "0.1", "", "2024-03-01", "0.01", "1020", "低于最低库存"},
        {"3", "500", "0", "100", "", "400", "2024-01-05", "0", "", "高于最高库存"},
    };
    for (int row = 0; row < 3; ++row) {
        const Row& e = expected[row];
        const std::pair<const char*, const char*> fields[] = {
            {"SBXH", e.item},     {"KCL", e.stock},       {"ZDKC", e.min},   {"ZGKC", e.max},
            {"QKL", e.shortfall}, {"CCL", e.excess},      {"ZJRK", e.last},  {"RJYL", e.average},
            {"KYTS", e.days},     {"YJLX", e.kind}};
        for (const auto& [field, value] : fields)
            EXPECT_EQ(cell(q, row, field), QString::fromUtf8(value)) << "row " << row << " " << field;
    }
    EXPECT_EQ(cell(q, 0, "SBMC"), QStringLiteral("螺纹钢"));
    // A search keeps the rows it finds, with their figures.
    ASSERT_TRUE(dm->Read_StockWarnings(q, QStringLiteral("HT-1"), {QStringLiteral("SBGG"), QStringLiteral("42.5")},
                                       QDate(2024, 3, 31)));
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(cell(q, 0, "QKL"), QStringLiteral("0.1"));
    EXPECT_EQ(below("HT-1"), 2);
    EXPECT_EQ(below("HT-2"), 1);

    // A day later 03-02 falls out of the days: 15 + 0 used, 0.5 a day, 50 days.
    ASSERT_TRUE(dm->Read_StockWarnings(q, QStringLiteral("HT-1"), {}, QDate(2024, 4, 1)));
    EXPECT_EQ(cell(q, 0, "RJYL"), QStringLiteral("0.5"));
    EXPECT_EQ(cell(q, 0, "KYTS"), QStringLiteral("50"));
    // A stock used up shows no days left.
    out("1", "25", "2024-03-31");
    ASSERT_TRUE(dm->Read_StockWarnings(q, QStringLiteral("HT-1"), {}, QDate(2024, 3, 31)));
    EXPECT_EQ(cell(q, 0, "KCL"), QStringLiteral("0"));
    EXPECT_EQ(cell(q, 0, "KYTS"), QStringLiteral("0"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

TEST_P(WarningData, LimitsAreCheckedAndSavedTogetherOrNotAtAll) {
    struct {
        const char *min, *max, *problem;
    } cases[] = {
        {"", "", "请输入最低库存！"},
        {"-1", "", "最低库存不能小于0！"},
        {"5", "-2", "最高库存不能小于0！"},
        {"5", "3", "最高库存不能小于最低库存！"},
        {"abc", "", "最低库存“abc”不是有效的数量！"},
        {"0", "", ""},
        {"5", "5", ""},
        {" 2.50 ", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWarningData::StockLimitProblem(c.min, c.max), QString::fromUtf8(c.problem))
            << c.min << " / " << c.max;

    in("1", "10", "2024-03-01");
    in("2", "10", "2024-03-01");
    const auto stored = [&] {
        auto all = dm->Read_StockLimits(QStringLiteral("HT-1"));
        EXPECT_TRUE(all.has_value());
        QStringList texts;
        for (qint64 item : {1, 2, 3})
            if (auto it = all->find(item); it != all->end())
                texts << QStringLiteral("%1:%2-%3").arg(item).arg(it->second.minimum.toString(),
                    it->second.maximum ? it->second.maximum->toString() : QString());
        return texts.join(QLatin1Char(' '));
    };
    ASSERT_EQ(limits("HT-1", {"1", "2"}, "12.50", "30"), QString());
    EXPECT_EQ(stored(), QStringLiteral("1:12.5-30 2:12.5-30"));
    EXPECT_EQ(below("HT-1"), 2);
    // Set again: replaced, the maximum dropped.
    ASSERT_EQ(limits("HT-1", {"2"}, "8", ""), QString());
    EXPECT_EQ(stored(), QStringLiteral("1:12.5-30 2:8-"));

    // Item 3 has no balance row in HT-1: nothing of the batch is kept.
    shown.clear();
    EXPECT_NE(limits("HT-1", {"1", "3"}, "1", ""), QString());
    EXPECT_EQ(stored(), QStringLiteral("1:12.5-30 2:8-"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("库存预警设置失败！"))) << shown[0].toStdString();
    // A refusal reaches the write too, not only the dialog.
    EXPECT_NE(limits("HT-1", {"1"}, "5", "3"), QString());

    ASSERT_EQ(dm->Clear_StockLimits(QStringLiteral("HT-1"), {"1"}), QString());
    EXPECT_EQ(stored(), QStringLiteral("2:8-"));
    auto one = dm->Read_StockLimit(QStringLiteral("HT-1"), QStringLiteral("1"));
    ASSERT_TRUE(one.has_value());
    EXPECT_FALSE(one->has_value());
}

// A file whose schema additions failed lacks the limits' table: the overview's reads go on
// without limits and say nothing; only setting a limit fails, and says so.
TEST_P(WarningData, AFileWithoutTheLimitsTableReadsNoLimits) {
    in("1", "10", "2024-03-01");
    exec(QStringLiteral("drop table StockLimit"));
    auto read = dm->Read_StockLimits(QStringLiteral("HT-1"));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->empty());
    EXPECT_EQ(below("HT-1"), 0);
    auto one = dm->Read_StockLimit(QStringLiteral("HT-1"), QStringLiteral("1"));
    ASSERT_TRUE(one.has_value());
    EXPECT_FALSE(one->has_value());
    TQuery q(dm->ASQLite3DB);
    EXPECT_TRUE(dm->Read_StockWarnings(q, QStringLiteral("HT-1")));
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_NE(limits("HT-1", {"1"}, "5", ""), QString());
    EXPECT_EQ(shown.size(), 1);
}

} // namespace
