// Material plans in the data module: plans kept and refused, the report's figures (loss rate,
// plan left, percent) and the over-plan question's figures, worked out by hand.
#include "DataModuleFixture.h"
#include "UDM.h"

#include <gtest/gtest.h>

namespace {

// Seeds four items and two projects, with HT-1 current. Returning when IsSkipped is true keeps an
// engine run that is skipped from touching the database.
struct PlanData : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        dm->ASQLite3DB.exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                                           "(1,'水泥','P.O 42.5','吨'),(2,'螺纹钢','HRB400','吨'),"
                                           "(3,'砂','中砂','方'),(4,'电缆','YJV','米')"));
        dm->ASQLite3DB.exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一'),('HT-2','二')"));
        CurrentProjectNo = QStringLiteral("HT-1");
    }
    // A fatal assertion inside a void helper only returns from the helper. The test carries on,
    // but gtest still records the failure with the item and quantity.
    void in(const char* item, const char* q, const char* project = "HT-1") {
        ASSERT_EQ(dm->Insert_XMRK(item, q, "2024-03-01", project, QString()), QString()) << item << q;
    }
    void out(const char* item, const char* q, const char* project = "HT-1") {
        ASSERT_EQ(dm->Insert_XMCK(item, q, "2024-03-02", project, QString()), QString()) << item << q;
    }
    // Returns the data module's reason instead of asserting, so tests can expect refusals as well
    // as successes.
    QString plan(const char* item, const char* q, const char* rate, const char* project = "HT-1") {
        return dm->Save_MaterialPlan(project, item, q, rate, QString());
    }
    // Looks the column up by field name, so the checks do not depend on the query's column order.
    static QString cell(const TQuery& q, int row, const char* field) {
        return q.ValueText(row, q.FieldIndex(QLatin1String(field)));
    }
};

INSTANTIATE_ON_BOTH_ENGINES(PlanData);

TEST_P(PlanData, ReportGivesPlanWithLossPlanLeftAndPercent) {
    // 水泥: plan 100 at 2.5% loss = 102.5; 103 received, 102.6 issued: past plan plus loss by
    // 0.1; 102.6% of the plan.
    in("1", "103");
    out("1", "100");
    out("1", "2.6");
    // 螺纹钢: plan 30 without loss; 20 received, 10 of them moved to HT-2 (no use), 10.01 issued:
    // 33.3% (cut, not rounded up), within no plan of HT-2.
    in("2", "40");
    ASSERT_EQ(dm->Insert_Transfer("2", "10", "2024-03-02", "HT-1", "HT-2"), QString());
    out("2", "10.01");
    // 砂: planned, nothing moved yet. 电缆 has movements but no plan: not in the report.
    in("4", "5");
    out("4", "5");
    ASSERT_EQ(plan("1", "100", "2.5"), QString());
    // "30.0" with an empty rate is expected back as plan 30 and rate 0 in the report rows below.
    ASSERT_EQ(plan("2", "30.0", ""), QString());
    ASSERT_EQ(plan("3", "8", "0"), QString());
    // HT-2's plan for item 1 must not appear in HT-1's report. It has three rows: items 1 to 3,
    // but not 4, which has no plan.
    ASSERT_EQ(plan("1", "1", "1", "HT-2"), QString());

    TQuery q(dm->ASQLite3DB);
    ASSERT_TRUE(dm->Read_PlanReport(q, QStringLiteral("HT-1")));
    ASSERT_EQ(q.RecordCount(), 3);
    // Plan left is plan minus issued, not plan with loss minus issued: 100 − 102.6 = −2.6 and 30 −
    // 10.01 = 19.99. Percent is issued over plan: 10.01 / 30 × 100 = 33.36… shown as 33.3. Only
    // row 1, at 102.6 > 102.5, gets 超计划.
    struct Row {
        const char *item, *plan, *rate, *withLoss, *received, *issued, *left, *percent, *over;
    } expected[] = {
        {"1", "100", "2.5", "102.5", "103", "102.6", "-2.6", "102.6", "超计划"},
        {"2", "30", "0", "30", "40", "10.01", "19.99", "33.3", ""},
        {"3", "8", "0", "8", "0", "0", "8", "0", ""},
    };
    // Rows are checked by position, so the report must list items 1, 2 and 3 in that order for
    // this data.
    for (int row = 0; row < 3; ++row) {
        const Row& e = expected[row];
        const std::pair<const char*, const char*> fields[] = {
            {"SBXH", e.item}, {"JHSL", e.plan}, {"JHSHL", e.rate}, {"JHHSH", e.withLoss},
            {"RKL", e.received}, {"CKL", e.issued}, {"JHSY", e.left}, {"SYBL", e.percent},
            {"CJH", e.over}};
        for (const auto& [field, value] : fields)
            EXPECT_EQ(cell(q, row, field), QString::fromUtf8(value)) << "row " << row << " " << field;
    }
    EXPECT_EQ(cell(q, 0, "SBMC"), QStringLiteral("水泥"));
    // The extra argument filters by a field and its text. SBMC 砂 leaves only item 3.
    ASSERT_TRUE(dm->Read_PlanReport(q, QStringLiteral("HT-1"), {QStringLiteral("SBMC"), QStringLiteral("砂")}));
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(cell(q, 0, "SBXH"), QStringLiteral("3"));
    // shown collects any message the data module put up. Empty means the report was read without
    // one.
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

TEST_P(PlanData, OverPlanAsksOnlyBeyondPlanPlusLoss) {
    in("1", "500");
    out("1", "90");
    in("2", "500");
    out("2", "50");
    // Item 1 in HT-1 has a limit of 100 × 1.02 = 102 and 90 used, so 12 more reaches the limit
    // exactly.
    ASSERT_EQ(plan("1", "100", "2"), QString()); // 102 with loss, 90 used
    ASSERT_EQ(plan("1", "1", "", "HT-2"), QString());
    struct {
        const char *project, *item, *quantity;
        bool asked;
        const char* excess;
    } cases[] = {
        {"HT-1", "1", "12", false, ""},     // exactly plan plus loss
        {"HT-1", "1", "12.001", true, "0.001"},
        {"HT-1", "1", "20", true, "8"},
        {"HT-1", "2", "1000", false, ""},   // no plan: never asked
        {"HT-2", "1", "1.5", true, "0.5"},  // HT-2's plan, none of HT-1's use
    };
    for (const auto& c : cases) {
        // Returns no value when no question is needed, otherwise the figures the question is built
        // from.
        const auto over = dm->OverPlan(c.project, c.item, TDecimal::parse(c.quantity));
        ASSERT_EQ(over.has_value(), c.asked) << c.project << " " << c.item << " " << c.quantity;
        if (over) {
            EXPECT_EQ(over->excess.toString(), QString::fromUtf8(c.excess)) << c.quantity;
        }
    }
    // The same figures the export-out window quotes in its question: plan, plan with loss, and
    // used before this issue.
    const auto over = dm->OverPlan("HT-1", "1", TDecimal::parse("20"));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->plan.toString(), QStringLiteral("100"));
    EXPECT_EQ(over->planWithLoss.toString(), QStringLiteral("102"));
    EXPECT_EQ(over->used.toString(), QStringLiteral("90"));
}

TEST_P(PlanData, PlansAreCheckedLoggedAndRefusedToViewers) {
    struct {
        // An empty problem means accepted. "100" passes and "100.5" fails, so the rate's range
        // includes 100. " 10.50 " and " 2 " pass with blanks around them, and a quantity of 0 is
        // refused.
        const char *quantity, *rate, *problem;
    } cases[] = {
        {"", "", "请输入计划数量！"},
        {"0", "", "计划数量“0”"},
        {"-5", "", "计划数量“-5”"},
        {"abc", "", "计划数量“abc”"},
        {"10", "-1", "损耗率“-1”应为0到100之间的百分数！"},
        {"10", "100.5", "损耗率“100.5”应为0到100之间的百分数！"},
        {"10", "x", "损耗率“x”应为0到100之间的百分数！"},
        {"10", "100", ""},
        {" 10.50 ", " 2 ", ""},
    };
    // The start of the problem: the quantity's reason comes from the common quantity check.
    for (const auto& c : cases) {
        const QString problem = TPlanData::PlanProblem(c.quantity, c.rate);
        if (*c.problem)
            EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.problem))) << c.quantity << " / " << c.rate << " -> " << problem.toStdString();
        else
            EXPECT_EQ(problem, QString()) << c.quantity << " / " << c.rate;
    }

    ASSERT_EQ(plan("1", "10.50", "2"), QString());
    // A second save for the same item and project changes its one row instead of adding a row. The
    // empty rate replaces 2 as an empty field.
    ASSERT_EQ(plan("1", "12", ""), QString()); // the item's one plan, changed
    // Item 9 is not in StockBase, so the save is refused.
    EXPECT_NE(plan("9", "1", ""), QString());  // no such item
    TQuery q(dm->ASQLite3DB);
    dm->Read_MaterialPlans(q, QStringLiteral("HT-1"));
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(cell(q, 0, "JHSL"), QStringLiteral("12"));
    EXPECT_EQ(cell(q, 0, "JHSHL"), QString());
    // One log row for the add and one for the change.
    EXPECT_EQ(dm->ASQLite3DB.scalarInt(QStringLiteral("select count(*) from OperationLog where "
                                                      "OLDZ in ('材料计划添加','材料计划修改')")),
              2);

    // A Viewer is refused both the save and the delete. A Storekeeper may delete. The role is then
    // cleared before the plans are read again.
    dm->SetCurrentRole(TRole::Viewer);
    EXPECT_NE(plan("2", "5", ""), QString());
    EXPECT_NE(dm->Delete_MaterialPlans(QStringLiteral("HT-1"), {QStringLiteral("1")}), QString());
    dm->SetCurrentRole(TRole::Storekeeper);
    ASSERT_EQ(dm->Delete_MaterialPlans(QStringLiteral("HT-1"), {QStringLiteral("1")}), QString());
    dm->SetCurrentRole(std::nullopt);
    dm->Read_MaterialPlans(q, QStringLiteral("HT-1"));
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(dm->ASQLite3DB.scalarInt(QStringLiteral("select count(*) from OperationLog where OLDZ='材料计划删除'")), 1);
}

} // namespace
