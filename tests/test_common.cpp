#include "Decimal.h"
#include "GbkCodec.h"
#include "PasswordHash.h"
#include "UPublic.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

const QString kKey = QStringLiteral("Mbtr&*-*QWE502728");

TEST(Gbk, EncodesChineseAsDoubleByteAndRoundTrips) {
    const QString text = QStringLiteral("新密码123");
    const QByteArray bytes = gbk::encode(text);
    EXPECT_EQ(bytes.toHex().toUpper(), QByteArray("D0C2C3DCC2EB313233"));
    EXPECT_EQ(gbk::decode(bytes), text);
    // Characters outside GBK are kept, not replaced.
    const QString rare = QStringLiteral("𠀀€");
    EXPECT_EQ(gbk::decode(gbk::encode(rare)), rare);
}

TEST(Scramble, KnownVectors) {
    struct Case {
        QString source;
        int seed;
        const char* expected;
    } cases[] = {
        {QStringLiteral("tovel"), 0x5A, "5A839073AA31"},
        {QStringLiteral("a"), 0x5A, "5AF6"},
        {QStringLiteral("新密码123"), 0x5A, "5A664B7B2ACA9CE0393D"},
        {QStringLiteral("tovel"), 0x00, "0039CA35E873"},
    };
    for (const auto& c : cases) {
        const QString scrambled = ScrambleTextWithSeed(c.source, kKey, c.seed);
        EXPECT_EQ(scrambled, QString::fromLatin1(c.expected)) << c.source.toStdString();
        EXPECT_EQ(UnscrambleText(scrambled, kKey), c.source);
        EXPECT_EQ(UnscrambleText(scrambled.toLower(), kKey), c.source);
    }
}

TEST(Scramble, RandomSeedRoundTripsAndHasTheStoredShape) {
    const QString longer = QStringLiteral("一个比密钥长得多的密码 with 'quotes' and %s %d");
    for (const QString& s : {QStringLiteral("x"), QStringLiteral("tovel"), longer}) {
        const QString scrambled = ScrambleText(s, kKey);
        EXPECT_EQ(scrambled.size(), 2 + 2 * gbk::encode(s).size());
        EXPECT_EQ(scrambled, scrambled.toUpper());
        EXPECT_EQ(UnscrambleText(scrambled, kKey), s);
    }
    EXPECT_EQ(ScrambleTextWithSeed(QString(), kKey, 0x12), QStringLiteral("12"));
}

// A stored password is a salted Argon2id hash: it verifies only the exact text, differs at
// every hashing, holds nothing of the password, and a scrambled text asks to be replaced.
TEST(PasswordHashTest, HashesVerifyOnlyTheirPasswordAndScrambledTextsNeedAnUpgrade) {
    PasswordHash::UseFastLimitsForTests();
    for (const QString& password : {QStringLiteral("tovel"), QStringLiteral(" 新 pw "),
                                    QStringLiteral("o'neil\"$"), QStringLiteral("%pw#42")}) {
        SCOPED_TRACE(password.toStdString());
        const QString a = PasswordHash::Make(password);
        const QString b = PasswordHash::Make(password);
        EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$"))) << a.toStdString();
        EXPECT_NE(a, b);
        EXPECT_FALSE(a.contains(password.trimmed()));
        EXPECT_TRUE(PasswordHash::IsHash(a));
        EXPECT_TRUE(PasswordHash::Verify(a, password));
        EXPECT_TRUE(PasswordHash::Verify(b, password));
        EXPECT_FALSE(PasswordHash::Verify(a, password + QStringLiteral(" ")));
        EXPECT_FALSE(PasswordHash::Verify(a, password.toUpper() == password ? QStringLiteral("y")
                                                                             : password.toUpper()));
        EXPECT_FALSE(PasswordHash::NeedsUpgrade(a));
        EXPECT_EQ(PasswordHash::Matching(a, {QStringLiteral("no"), password}), password);
        EXPECT_EQ(PasswordHash::Matching(a, {QStringLiteral("no")}), std::nullopt);
        const QString scrambled = ScrambleText(password, kPasswordKey);
        EXPECT_FALSE(PasswordHash::IsHash(scrambled));
        EXPECT_TRUE(PasswordHash::NeedsUpgrade(scrambled));
        EXPECT_FALSE(PasswordHash::Verify(scrambled, password));
        EXPECT_EQ(PasswordHash::Matching(scrambled, {password}), password);
    }
    // A damaged hash verifies nothing; an unreadable scrambled text raises as it always did.
    const QString hash = PasswordHash::Make(QStringLiteral("tovel"));
    EXPECT_FALSE(PasswordHash::Verify(hash.left(hash.size() - 2), QStringLiteral("tovel")));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("$argon2id$"), QStringLiteral("")));
    EXPECT_THROW(PasswordHash::Matching(QString(), {QStringLiteral("tovel")}), TAppError);
}

// Every password a connection string can carry is masked in a message; nothing else changes.
TEST(PasswordHashTest, MaskPasswordsHidesEveryFormOfAPassword) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"host=db password=secret dbname=x", "host=db password=*** dbname=x"},
        {"host=db PASSWORD = 'se cr\\'et' user=li", "host=db PASSWORD = *** user=li"},
        {"password='unterminated", "password=***"},
        {"postgresql://li:secret@db.example/stock", "postgresql://li:***@db.example/stock"},
        {"postgresql://db/stock?user=li&password=secret&sslmode=require",
         "postgresql://db/stock?user=li&password=***&sslmode=require"},
        {"连接失败：host=db password=密码 user=li\n\nhost=db", "连接失败：host=db password=*** user=li\n\nhost=db"},
        {"host=db user=li", "host=db user=li"},
        {"postgresql://li@db/stock", "postgresql://li@db/stock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString masked = PasswordHash::MaskPasswords(QString::fromUtf8(c.text));
        EXPECT_EQ(masked, QString::fromUtf8(c.masked));
        EXPECT_FALSE(masked.contains(QStringLiteral("secret")));
        EXPECT_FALSE(masked.contains(QStringLiteral("密码")));
    }
}

TEST(Scramble, UnscrambleRefusesWhatIsNotAScrambledText) {
    for (const QString& bad : {QString(), QStringLiteral("5A"), QStringLiteral("5"),
                               QStringLiteral("ZZ83"), QStringLiteral("5AG3")})
        EXPECT_THROW(UnscrambleText(bad, kKey), EConvertError) << bad.toStdString();
    // A single character left over after the first pair is ignored.
    EXPECT_EQ(UnscrambleText(QStringLiteral("5AF6F"), kKey), QStringLiteral("a"));
}

TEST(DecimalText, PointsDecide) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},     {"12", true},     {"1.5", true},  {"1.", true},
        {".5", false},  {"1.2.3", false}, {"1..2", false}, {"abc", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CheckDecimalText(QString::fromLatin1(text)), expected) << text;
}

TEST(Text, TrimRemovesBlanksAndControlCharactersOnly) {
    EXPECT_EQ(TrimText(QStringLiteral(" \t\r\n 钢筋 A \x01")), QStringLiteral("钢筋 A"));
    EXPECT_TRUE(IsBlankText(QStringLiteral("  \t ")));
    EXPECT_FALSE(IsBlankText(QStringLiteral(" 　"))); // a full-width blank is text
}

TEST(Text, QuotedStrDoublesQuotes) {
    EXPECT_EQ(QuotedStr(QStringLiteral("abc")), QStringLiteral("'abc'"));
    EXPECT_EQ(QuotedStr(QStringLiteral("O'Neil's")), QStringLiteral("'O''Neil''s'"));
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
}

TEST(Numbers, GeneralForm) {
    const std::pair<double, const char*> cases[] = {
        {12, "12"},          {12.5, "12.5"},       {0.1 + 0.2, "0.3"},
        {0, "0"},            {-3, "-3"},           {7.5, "7.5"},
        {0.00001, "0.00001"}, {0.000001, "1E-6"},  {-0.0000015, "-1.5E-6"},
        {123456789012345.0, "123456789012345"},    {1234567890123456.0, "1.23456789012346E15"},
        {1.0 / 3, "0.333333333333333"},            {100, "100"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FormatGeneral(value), QString::fromLatin1(expected)) << expected;
}

TEST(Numbers, OneDecimalFormRoundsHalvesAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {12, "12.0"}, {0.5, "0.5"},   {-3, "-3.0"},  {0.15, "0.2"},  {0.25, "0.3"},
        {4.25, "4.3"}, {5.04, "5.0"}, {5.05, "5.1"}, {-0.15, "-0.2"}, {0.04, "0.0"},
        {0.05, "0.1"}, {9.96, "10.0"}, {0, "0.0"},  {1234.56, "1234.6"}, {0.004, "0.0"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FormatOneDecimal(value), QString::fromLatin1(expected)) << expected;
}

TEST(Numbers, Parsing) {
    EXPECT_DOUBLE_EQ(ParseDecimal(QStringLiteral(" 2.5 ")), 2.5);
    EXPECT_DOUBLE_EQ(ParseDecimal(QStringLiteral("1.")), 1.0);
    EXPECT_THROW(ParseDecimal(QStringLiteral("abc")), EConvertError);
    EXPECT_THROW(ParseDecimal(QString()), EConvertError);
    // Qt reads these as numbers; a balance must never be written from them.
    for (const char* t : {"inf", "-inf", "nan", "1e999"})
        EXPECT_THROW(ParseDecimal(QString::fromLatin1(t)), EConvertError) << t;
    EXPECT_EQ(ParseIntDef(QStringLiteral("42"), 0), 42);
    EXPECT_EQ(ParseIntDef(QStringLiteral("4.2"), 0), 0);
}

} // namespace

namespace {

TEST(Decimals, ReadAndWrittenInTheShortestExactForm) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"12.50", "12.5"}, {"0", "0"}, {"-0.0", "0"}, {"007", "7"}, {"5.", "5"}, {".5", "0.5"},
        {"+3", "3"}, {" 2 ", "2"}, {"1E-6", "0.000001"}, {"1.5e+3", "1500"},
        {"999999999999999", "999999999999999"}, {"0.000000000000000001", "0.000000000000000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDecimal::parse(QString::fromLatin1(c.text)).toString(), QLatin1String(c.shown)) << c.text;
    for (const char* bad : {"", "abc", "1.2.3", "1e", "--1", "12,5", "1e999", "１２", "0.0000000000000000001"})
        EXPECT_THROW(TDecimal::parse(QString::fromUtf8(bad)), EConvertError) << bad;
    // Stored values with more digits than are kept are rounded, half to even.
    EXPECT_EQ(TDecimal::parseStored(QStringLiteral("0.0000000000000000025")).toString(),
              QStringLiteral("0.000000000000000002"));
    EXPECT_EQ(TDecimal::parseStored(QStringLiteral("-0.0399999999999991")).toString(),
              QStringLiteral("-0.0399999999999991"));
}

TEST(Decimals, ArithmeticIsExact) {
    const auto d = [](const char* t) { return TDecimal::parse(QString::fromLatin1(t)); };
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), QStringLiteral("0.3"));
    EXPECT_EQ((d("12.5") - d("12.54")).toString(), QStringLiteral("-0.04"));
    EXPECT_TRUE(d("12.54") > d("12.5"));
    EXPECT_TRUE(d("12.3") - d("10.1") == d("2.2"));
    EXPECT_EQ(d("123.456").significantDigits(), 6);
    EXPECT_EQ(d("1234567890.1234565").roundedToSignificant(15).toString(), QStringLiteral("1234567890.12346"));
    EXPECT_EQ(d("0.1234567890123455").roundedToSignificant(15).toString(), QStringLiteral("0.123456789012346"));
    EXPECT_THROW(d("99999999999999999999") + d("99999999999999999999"), EConvertError);
}

// An average per day and the days a stock lasts: exact where binary numbers drift, and no
// overflow at the largest quantities kept.
TEST(Decimals, DivisionsOfAveragesAndDaysLeft) {
    const auto d = [](const char* t) { return TDecimal::parse(QString::fromLatin1(t)); };
    struct {
        const char* value;
        qint64 divisor;
        int decimals;
        const char* expected;
    } averages[] = {
        {"45", 30, 3, "1.5"},      {"0.3", 30, 3, "0.01"},     {"1", 30, 3, "0.033"},
        {"2", 30, 3, "0.067"},     {"0.015", 30, 3, "0"},      {"0.045", 30, 3, "0.002"},
        {"-45", 30, 3, "-1.5"},    {"1", 3, 18, "0.333333333333333333"},
    };
    for (const auto& c : averages)
        EXPECT_EQ(d(c.value).dividedBy(c.divisor, c.decimals).toString(), QLatin1String(c.expected))
            << c.value << "/" << c.divisor;
    EXPECT_THROW(d("1").dividedBy(0), EConvertError);

    struct {
        const char* stock;
        const char* use;
        qint64 expected; // floor(stock * 30 / use)
    } days[] = {
        {"25", "45", 16},       {"10.2", "0.3", 1020},  {"0", "5", 0},
        {"30", "30", 30},       {"0.1", "0.3", 10},     {"29.99", "30", 29},
        // r * 30 passes 2^128 here: the quotient must still be exact.
        {"99999999999999999999", "99999999999999999999.5", 29},
        {"99999999999999999999", "0.000000000000000001", std::numeric_limits<qint64>::max()},
    };
    for (const auto& c : days)
        EXPECT_EQ(d(c.stock).wholeTimes(30, d(c.use)), c.expected) << c.stock << "/" << c.use;
    EXPECT_THROW(d("1").wholeTimes(30, TDecimal()), EConvertError);
}

// What a report shows of a running balance must be the double the engine would read from the
// value's 15-digit text: checked against strtod over edge values and many random ones.
TEST(Decimals, StoredDoubleIsTheEnginesReadingOfThe15DigitText) {
    std::vector<TDecimal> values;
    for (const char* t : {"0", "1", "-1", "0.1", "0.3", "12.46", "-0.04", "999999999999999",
                          "1234567890.1234565", "0.000000000000000001", "9999999999999999999",
                          "123456789012345678.9", "0.000123456789012345"})
        values.push_back(TDecimal::parse(QString::fromLatin1(t)));
    std::srand(7);
    for (int i = 0; i < 20000; ++i) {
        const QString t = QStringLiteral("%1%2.%3")
                              .arg(std::rand() % 2 ? QStringLiteral("-") : QString())
                              .arg(qint64(std::rand()) * std::rand() % 100000000000LL)
                              .arg(std::rand() % 1000000000, 9, 10, QLatin1Char('0'));
        values.push_back(TDecimal::parse(t));
    }
    for (const TDecimal& v : values) {
        const QByteArray text = v.roundedToSignificant(TDecimal::kStoredDigits).toString().toLatin1();
        const double stored = std::strtod(text.constData(), nullptr);
        EXPECT_EQ(v.storedDouble(), stored) << text.constData();
        // And back: a stored double reads as its 15-digit form.
        EXPECT_EQ(TDecimal::fromDouble(stored).toString(),
                  TDecimal::parseStored(QString::number(stored, 'g', 15)).toString())
            << text.constData();
    }
    EXPECT_THROW(TDecimal::fromDouble(1e300), EConvertError);
    for (double binary : {0.1 + 0.2, 1.0 / 3, -2.0 / 3, 1e-7, 123456.7890123456, -0.0})
        EXPECT_EQ(TDecimal::fromDouble(binary).toString(),
                  TDecimal::parseStored(QString::number(binary, 'g', 15)).toString())
            << binary;
}

TEST(Decimals, TypedQuantityRules) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"5", true}, {"0.001", true}, {"123456789012345", true}, {"12345678901.2345", true},
                 {"0", false}, {"0.00", false}, {"-3", false}, {"1e3", true}, {"abc", false},
                 {"1234567890123456", false}, {"99999999999999999999", false}, {"1.0000000000000001", false}};
    for (const auto& c : cases)
        EXPECT_EQ(QuantityProblem(QString::fromLatin1(c.text)).isEmpty(), c.ok) << c.text;
}

TEST(Text, LikeContainsKeepsOrdinaryPatternsAndEscapesWildcards) {
    EXPECT_EQ(LikeContains(QStringLiteral("钢筋")), QStringLiteral("'%钢筋%'"));
    EXPECT_EQ(LikeContains(QStringLiteral("O'N")), QStringLiteral("'%O''N%'"));
    EXPECT_EQ(LikeContains(QStringLiteral("50%_\\")),
              QStringLiteral("'%50\\%\\_\\\\%' escape '\\'"));
}

} // namespace
