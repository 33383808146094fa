// Reading .xls workbooks: cell kinds as text, workbooks of two writers alike, the reasons
// given for files that are no usable workbook, the helper process that reads them (a helper
// that crashes, hangs or answers nonsense), and hundreds of damaged workbooks imported.
#include "XlsReader.h"

#include "DataModuleFixture.h"
#include "UPublic.h"
#include "WorkbookMutations.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <iostream>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>

namespace {

// The binary lives in build/tests, not beside the helper.
[[maybe_unused]] const bool helperNamed =
    (TXlsReader::setHelperPath(QStringLiteral(TALLYVANE_XLSREAD)), true);

QString fixture(const char* name) {
    return QStringLiteral(TALLYVANE_FIXTURES "/") + QLatin1String(name);
}

// Runs a test with another helper or time limit, and puts the real ones back.
struct HelperOverride {
    HelperOverride(const QString& helper, int timeoutMs) : timeout(TXlsReader::timeoutMs()) {
        TXlsReader::setHelperPath(helper);
        TXlsReader::setTimeoutMs(timeoutMs);
    }
    ~HelperOverride() {
        TXlsReader::setHelperPath(QStringLiteral(TALLYVANE_XLSREAD));
        TXlsReader::setTimeoutMs(timeout);
    }
    int timeout;
};

// A file that passes the reader's own look at the first bytes.
QString ole2File(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    return path;
}

TEST(XlsReader, CellsAsTheTextOfTheirValues) {
    TXlsReader reader;
    ASSERT_TRUE(reader.open(fixture("catalogue_import.xls"))) << reader.errorText().toStdString();
    const struct {
        int row, column;
        const char* text;
    } cells[] = {
        {1, 1, "物品名称"},          {2, 2, "HRB400 Φ12"},  {3, 4, "备注,含逗号"},
        {4, 1, "O'Neil 管"},         {4, 2, "DN50 \"英寸\""}, {5, 2, "1.5"},
        {6, 2, "5"},                 {6, 4, "2024-03-15"},   {2, 6, "2024-03-15 08:30:05"},
        {2, 7, "13:45:00"},          {2, 8, "-1234567.25"},  {2, 9, "0.3"},
        {7, 2, ""},                  {9, 1, " 水泥 "},       {12, 1, ""},
        {13, 1, "空行之后"},         {14, 1, ""},            {5000, 1, ""},
        {2, 300, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(reader.cell(c.row, c.column), QString::fromUtf8(c.text))
            << c.row << "," << c.column;
    EXPECT_EQ(reader.rowCount(), 13);
}

TEST(XlsReader, LibreOfficeCopyReadsTheSame) {
    TXlsReader ours, office;
    ASSERT_TRUE(ours.open(fixture("catalogue_import.xls")));
    ASSERT_TRUE(office.open(fixture("catalogue_import_lo.xls")))
        << office.errorText().toStdString();
    for (int row = 1; row <= 14; ++row)
        for (int column = 1; column <= 9; ++column)
            EXPECT_EQ(office.cell(row, column), ours.cell(row, column)) << row << "," << column;
}

TEST(XlsReader, FilesThatAreNoUsableWorkbookSayWhy) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("renamed.xls"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("物品名称,规格型号\n螺纹钢,HRB400\n");
    t.close();
    // The container's header survives, the rest is cut off.
    const QString damaged = dir.filePath(QStringLiteral("damaged.xls"));
    QFile whole(fixture("catalogue_import.xls"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile d(damaged);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write(whole.read(1500));
    d.close();

    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.xls")), "不存在或无法读取"},
        {text, "不是 Excel 工作簿"},
        {fixture("catalogue_import.xlsx"), ".xlsx"},
        {damaged, "已损坏"},
        {fixture("catalogue_password.xls"), "密码保护"},
    };
    for (const auto& c : cases) {
        TXlsReader reader;
        EXPECT_FALSE(reader.open(c.path)) << c.path.toStdString();
        EXPECT_TRUE(reader.errorText().contains(QString::fromUtf8(c.reason)))
            << reader.errorText().toStdString();
        EXPECT_FALSE(reader.isOpen());
        EXPECT_THROW(reader.cell(2, 1), TAppError);
    }
}

// ---- the helper process -------------------------------------------------------------------

TEST(XlsReaderHelper, AHelperThatMisbehavesMeansADamagedWorkbook) {
    QTemporaryDir dir;
    const HelperOverride standIn(QStringLiteral(TALLYVANE_XLSREAD_STANDIN), 1500);
    const QString damaged = QStringLiteral("工作簿文件已损坏，无法读取。");
    const struct {
        const char* mode;
        QString reason;
    } cases[] = {
        {"segv", damaged},     {"garbage", damaged},  {"short", damaged},
        {"exit1", damaged},    {"outside", damaged},  {"order", damaged},
        {"count", damaged},    {"trailing", damaged}, {"length", damaged},
        {"hang", QStringLiteral("工作簿文件已损坏，读取超时。")},
        {"trickle", QStringLiteral("工作簿文件已损坏，读取超时。")},
        {"refusal", QStringLiteral("工作簿设有密码保护，请在 Excel 中取消密码后再导入。")},
    };
    for (const auto& c : cases) {
        TXlsReader reader;
        EXPECT_FALSE(reader.open(ole2File(dir, QLatin1String(c.mode) + QStringLiteral(".xls"))))
            << c.mode;
        EXPECT_EQ(reader.errorText(), c.reason) << c.mode;
        EXPECT_FALSE(reader.isOpen()) << c.mode;
        EXPECT_THROW(reader.cell(1, 1), TAppError) << c.mode;
    }
    // The hanging helper was stopped, not left behind.
    QFile pidFile(dir.filePath(QStringLiteral("hang.xls.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().toInt());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(XlsReaderHelper, EveryKindOfCellComesBack) {
    QTemporaryDir dir;
    const HelperOverride standIn(QStringLiteral(TALLYVANE_XLSREAD_STANDIN), 5000);
    TXlsReader reader;
    ASSERT_TRUE(reader.open(ole2File(dir, QStringLiteral("kinds.xls"))))
        << reader.errorText().toStdString();
    EXPECT_EQ(reader.rowCount(), 3);
    EXPECT_EQ(reader.cell(1, 1), QStringLiteral("-42"));
    EXPECT_EQ(reader.cell(1, 2), QStringLiteral("0.3"));
    EXPECT_EQ(reader.cell(2, 2), QStringLiteral("螺纹钢"));
    EXPECT_EQ(reader.cell(2, 1), QString());
    EXPECT_EQ(reader.cell(3, 4), QString());
    try {
        reader.cell(3, 3);
        ADD_FAILURE() << "an unreadable cell must raise";
    } catch (const TAppError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("无法读取第 3 行第 3 列的单元格（错误码 -3）。"));
    }
}

TEST(XlsReaderHelper, RunsUnderMemoryTimeAndCoreLimits) {
    QTemporaryDir dir;
    const HelperOverride standIn(QStringLiteral(TALLYVANE_XLSREAD_STANDIN), 7000);
    rlimit cpuBefore{}, cpuAfter{};
    getrlimit(RLIMIT_CPU, &cpuBefore);
    TXlsReader reader;
    ASSERT_TRUE(reader.open(ole2File(dir, QStringLiteral("limits.xls"))))
        << reader.errorText().toStdString();
    getrlimit(RLIMIT_CPU, &cpuAfter);
    EXPECT_EQ(cpuAfter.rlim_cur, cpuBefore.rlim_cur); // set in the helper only
    const QStringList limits = reader.cell(1, 1).split(QLatin1Char(' '));
    ASSERT_EQ(limits.size(), 3);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(limits[0], QString::number(1LL << 30)); // address space
#endif
    EXPECT_EQ(limits[1], QStringLiteral("8")); // CPU seconds: the time limit and one more
    EXPECT_EQ(limits[2], QStringLiteral("0")); // no core file
}

TEST(XlsReaderHelper, LivesBesideTheProgram) {
    const HelperOverride none(QString(), 5000);
    // No application object here: the running executable's own folder.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    EXPECT_EQ(TXlsReader::helperPath(),
              QFileInfo(self).absolutePath() + QStringLiteral("/tallyvane-xlsread"));
}

TEST(XlsReaderHelper, AMissingHelperIsNamed) {
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("not-a-program")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& helper :
         {dir.filePath(QStringLiteral("missing")), plain.fileName(), dir.path()}) {
        const HelperOverride gone(helper, 5000);
        TXlsReader reader;
        EXPECT_FALSE(reader.open(fixture("catalogue_import.xls")));
        EXPECT_TRUE(reader.errorText().startsWith(QStringLiteral("找不到读取工作簿的程序“")))
            << reader.errorText().toStdString();
        EXPECT_THROW(reader.cell(2, 1), TAppError);
    }
}

// ---- damaged workbooks through the import ----------------------------------------------------

// Every refusal a damaged file may get; anything else would leave the user guessing.
bool knownRefusal(const QString& text) {
    for (const char* reason : {"工作簿文件已损坏", "文件不是 Excel 工作簿", "工作簿设有密码保护",
                               "工作簿中没有工作表"})
        if (text.startsWith(QString::fromUtf8(reason)))
            return true;
    return false;
}

struct DamagedWorkbooks : DataModuleTest {
    QStringList corpus() {
        return WriteMutatedWorkbooks(
            {fixture("catalogue_import.xls"), fixture("catalogue_import_lo.xls"),
             fixture("catalogue_password.xls"), fixture("catalogue_a2_empty.xls"),
             QStringLiteral(TALLYVANE_RESOURCES "/") + QString::fromUtf8("基础库模板.xls")},
            dir.filePath(QStringLiteral("corpus")), 1, 45);
    }
    QStringList catalogue() {
        dm->Read_JCK_Info(QString());
        QStringList rows;
        for (int r = 0; r < dm->ASQLite3Query_JCK.RecordCount(); ++r)
            rows << dm->ASQLite3Query_JCK.ValueText(r, 0) + QLatin1Char('|') +
                        dm->ASQLite3Query_JCK.ValueText(r, 1);
        return rows;
    }
};

TEST_F(DamagedWorkbooks, NoneEndsTheProgramAndARefusedOneImportsNothing) {
    const QStringList files = corpus();
    ASSERT_GE(files.size(), 400);
    std::map<QString, int> outcomes; // refusal text or "imported", for the failure output
    for (const QString& path : files) {
        const QStringList before = catalogue();
        TXlsReader reader;
        if (!reader.open(path)) {
            EXPECT_TRUE(knownRefusal(reader.errorText()))
                << path.toStdString() << ": " << reader.errorText().toStdString();
            EXPECT_EQ(catalogue(), before) << path.toStdString();
            ++outcomes[reader.errorText()];
            continue;
        }
        int added = -1;
        const QString failure = dm->Import_JCKPL(
            [&](int row, int column) { return reader.cell(row, column); }, added);
        if (failure.isEmpty()) {
            EXPECT_EQ(catalogue().size(), before.size() + added) << path.toStdString();
            ++outcomes[QStringLiteral("imported")];
        } else {
            EXPECT_EQ(catalogue(), before) << path.toStdString();
            EXPECT_EQ(added, 0);
            ++outcomes[failure.left(12)];
        }
    }
    // Some copies still read (the import path ran); those whose HEADER or FOOTER reach past
    // their end crash FreeXL 1.0.6 itself and are among the "无法读取" refusals.
    std::string summary;
    for (const auto& [text, n] : outcomes)
        summary += std::to_string(n) + " x " + text.toStdString() + "\n";
    EXPECT_GT(outcomes[QStringLiteral("imported")], 0) << summary;
    std::cout << summary;
}

} // namespace
