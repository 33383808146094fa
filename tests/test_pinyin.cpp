// Pinyin matching of item names, as every name search of the program uses it, and the
// pinyin order of name lists.
#include "DataModuleFixture.h"
#include "Pinyin.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char* name;
    const char* query;
    bool matches;
};

TEST(Pinyin, NamesMatchByInitialsOrWholePinyinInAnyCase) {
    const MatchCase cases[] = {
        {"水泥", "sn", true},          {"水泥", "shuini", true},
        {"水泥", "SN", true},          {"水泥", "ShuiNi", true},
        {"水泥", "uini", true},        // inside a syllable of the whole pinyin
        {"水泥", "ni", true},          {"水泥", "shn", false}, // mixed forms are not asked for
        {"水泥", "ns", false},         {"水泥", "shuinis", false},
        {"普通硅酸盐水泥", "sn", true}, {"普通硅酸盐水泥", "ptgsy", true},
        {"螺纹钢", "lwg", true},       {"螺纹钢", "luowengang", true},
        {"螺纹钢", "wengang", true},   {"螺纹钢", "lwgx", false},
        // Several readings: the one ICU gives and the one the word uses.
        {"长度尺", "cdc", true},       {"长度尺", "zdc", true},
        {"长度尺", "changdu", true},   {"重庆钢管", "cq", true},
        {"重庆钢管", "chongqing", true}, {"重量", "zl", true},
        {"银行卡", "yhk", true},       {"银行卡", "yinhang", true},
        {"模板", "muban", true},       {"模板", "mb", true},
        {"长城长", "changchengzhang", true}, // each character chooses its own reading
        {"长城长", "zcc", true},
        // Latin letters and digits in names stand for themselves.
        {"PVC管", "pvc", true},        {"PVC管", "pvcg", true},
        {"PVC管", "PVCguan", true},    {"PVC管", "vcg", true},
        {"ＰＶＣ管", "pvcg", true},     // full-width letters as typed by Chinese keyboards
        {"Φ12钢筋", "12gj", true},     {"Φ12钢筋", "gangjin", true},
        {"32.5水泥", "sn", true},      {"螺纹钢 HRB400", "hrb400", true},
        {"螺纹钢 HRB400", "ganghrb", true}, // the blank does not count
        // ü typed as u or v.
        {"绿色油漆", "lsyq", true},    {"绿色油漆", "lvse", true},
        {"绿色油漆", "luse", true},
        // Not pinyin queries: Chinese text and signs are left to the plain search.
        {"水泥", "水泥", false},       {"水泥", "s n", false},
        {"水泥", "s%", false},         {"32.5水泥", "32", false},
        {"", "sn", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(Pinyin::Matches(QString::fromUtf8(c.name), QString::fromUtf8(c.query)), c.matches)
            << c.name << " / " << c.query;
}

TEST(Pinyin, PolyphonicCharactersHaveEveryListedReading) {
    const std::pair<char32_t, QStringList> cases[] = {
        {U'长', {"zhang", "chang"}}, {U'行', {"xing", "hang"}}, {U'重', {"zhong", "chong"}},
        {U'水', {"shui"}},           {U'绿', {"lu", "lv"}},
    };
    for (const auto& [c, readings] : cases)
        EXPECT_EQ(Pinyin::Readings(c), readings) << readings.join(' ').toStdString();
}

// ICU's Chinese collation puts Chinese names first, as the grid's column sort does.
TEST(Pinyin, ListsSortInPinyinOrderKeepingEqualTexts) {
    QStringList names{"PVC管", "圆钢", "安全带", "水泥", "钢筋", "扳手", "安全带", "电线", "H型钢"};
    Pinyin::SortByPinyin(names);
    EXPECT_EQ(names, (QStringList{"安全带", "安全带", "扳手", "电线", "钢筋", "水泥", "圆钢", "H型钢",
                                  "PVC管"}));
}

// A search lists its best answers first: the whole name, then names beginning with the
// text, then names that only contain it; pinyin order within each.
TEST(Pinyin, SearchResultsRankTheWholeNameFirst) {
    struct Case {
        const char* text;
        QStringList found, ranked;
    } cases[] = {
        {"sn", {"袋装水泥", "水泥", "砂浆(水泥)", "水泥砂浆"}, {"水泥", "水泥砂浆", "袋装水泥", "砂浆(水泥)"}},
        {"zs", {"细砂中砂", "中砂", "粗砂中砂", "止水钢板", "中砂袋装"},
         {"中砂", "止水钢板", "中砂袋装", "粗砂中砂", "细砂中砂"}},
        {"shuini", {"袋装水泥", "水泥"}, {"水泥", "袋装水泥"}},
        {"ZhongSha", {"粗砂中砂", "中砂"}, {"中砂", "粗砂中砂"}},
        {"水泥", {"袋装水泥", "水泥砂浆", "水泥"}, {"水泥", "水泥砂浆", "袋装水泥"}},
        {"pvc", {"硬PVC管", "PVC管"}, {"PVC管", "硬PVC管"}}, // letters stand for themselves
        {"zc", {"重锤", "长尺"}, {"长尺", "重锤"}},             // any reading: zhang chi, zhong chui
    };
    for (const Case& c : cases) {
        QStringList names = c.found;
        Pinyin::SortBySearch(names, QString::fromUtf8(c.text));
        EXPECT_EQ(names, c.ranked) << c.text;
    }
}

// Models carry sizes: numbers sort by value, whatever their digits.
TEST(Pinyin, ModelsSortWithNumbersByValue) {
    QStringList models{"Φ10", "Φ6", "Φ12", "Φ8", "Φ6.5", "Φ25", "DN100", "DN50", "P.O42.5", "P.O32.5"};
    Pinyin::SortNaturally(models);
    EXPECT_EQ(models, (QStringList{"DN50", "DN100", "P.O32.5", "P.O42.5", "Φ6", "Φ6.5", "Φ8", "Φ10",
                                   "Φ12", "Φ25"}));
}

// ---- the searches as statements -----------------------------------------------------------

// The catalogue of the search tests; a name with a quote and a backslash shows that the
// server's list of matching names cannot break out of its statement.
void insertNames(DataModuleTest& t) {
    t.exec(QStringLiteral(
        "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
        "(1,'水泥','P.O 42.5','吨'),(2,'PVC管','DN50','米'),(3,'砂浆','M5','吨'),"
        "(4,'长度尺','5m','把'),(5,'Sn焊丝','1.0','卷'),(6,NULL,'x','个'),"
        "(7,'钢筋\"''\\','x','根')"));
}

QStringList namesFound(TDMProject& dm, const QString& text) {
    TQuery list(dm.ASQLite3DB);
    dm.Read_JCK_Info(list, {QStringLiteral("SBMC"), text});
    QStringList out;
    for (int row = 0; row < list.RecordCount(); ++row)
        out << list.ValueText(row, list.FieldIndex("SBMC"));
    return out;
}

// The search as the windows run it, on a file and on a server.
struct PinyinSearch : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        insertNames(*this);
    }
    QStringList names(const QString& text) { return namesFound(*dm, text); }
};
INSTANTIATE_ON_BOTH_ENGINES(PinyinSearch);

TEST_P(PinyinSearch, LatinTextsFindNamesByPinyinAndByTheirOwnLetters) {
    EXPECT_EQ(names("sn"), (QStringList{"水泥", "Sn焊丝"}));
    EXPECT_EQ(names("SJ"), (QStringList{"砂浆"}));
    EXPECT_EQ(names("changdu"), (QStringList{"长度尺"}));
    EXPECT_EQ(names("pvc"), (QStringList{"PVC管"}));
    EXPECT_EQ(names("水泥"), (QStringList{"水泥"}));
    EXPECT_EQ(names("gj"), (QStringList{QStringLiteral("钢筋\"'\\")}));
    EXPECT_TRUE(names("xyz").isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(PinyinSearch, TheSearchSurvivesAReopenedConnection) {
    ASSERT_TRUE(dm->ReopenDatabase().isEmpty());
    EXPECT_EQ(names("sn"), (QStringList{"水泥", "Sn焊丝"}));
}

// The file's own function behind the search.
struct PinyinFunction : DataModuleTest {
    void SetUp() override {
        DataModuleTest::SetUp();
        insertNames(*this);
    }
};

using PinyinCondition = PinyinFunction; // the condition follows the file's engine

TEST_F(PinyinCondition, ChineseAndSignTextsKeepThePlainStatementText) {
    EXPECT_EQ(ColumnContains(*dm, "SBMC", QStringLiteral("水泥")), QStringLiteral("SBMC like '%水泥%'"));
    EXPECT_EQ(ColumnContains(*dm, "SBMC", QStringLiteral("50%")),
              QStringLiteral("SBMC like '%50\\%%' escape '\\'"));
    EXPECT_EQ(ColumnContains(*dm, "SBGG", QStringLiteral("dn")), QStringLiteral("SBGG like '%dn%'"));
    EXPECT_EQ(ColumnContains(*dm, "SBMC", QStringLiteral("sn")),
              QStringLiteral("(SBMC like '%sn%' or PinyinMatch(SBMC, 'sn'))"));
}

TEST_F(PinyinFunction, AnswersNoForNullAndForTextsThatAreNoPinyin) {
    TQuery q(dm->ASQLite3DB);
    q.setSQL(QStringLiteral("select PinyinMatch(NULL,'sn'), PinyinMatch('水泥',NULL), "
                            "PinyinMatch('水泥','s''n'), PinyinMatch('水泥','SN'), "
                            "PinyinMatch(42,'42')"));
    q.Open();
    EXPECT_EQ(q.ValueText(0, 0), "0");
    EXPECT_EQ(q.ValueText(0, 1), "0");
    EXPECT_EQ(q.ValueText(0, 2), "0");
    EXPECT_EQ(q.ValueText(0, 3), "1");
    EXPECT_EQ(q.ValueText(0, 4), "0"); // digits alone are left to like
}

} // namespace
