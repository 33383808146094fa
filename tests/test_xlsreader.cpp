// Reading .xls workbooks: cell kinds as text, workbooks of two writers alike, the reasons
// given for files that are no usable workbook, the helper process that reads them (a helper
// that crashes, hangs or answers nonsense), and hundreds of damaged workbooks imported.
#include "XlsReader.h"

#include "DataModuleFixture.h"
#include "UDM_ImportPlan.h"
#include "TestWorkbooks.h"
#include "UPublic.h"
#include "WorkbookMutations.h"
#include "XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <iostream>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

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

// LibreOffice's .xls and .xlsx copies of the fixture: every cell as the original gives it,
// dates and times included.
TEST(XlsReader, LibreOfficeCopiesReadTheSame) {
    TXlsReader ours;
    ASSERT_TRUE(ours.open(fixture("catalogue_import.xls")));
    for (const char* copy : {"catalogue_import_lo.xls", "catalogue_import.xlsx"}) {
        TXlsReader office;
        ASSERT_TRUE(office.open(fixture(copy))) << office.errorText().toStdString();
        EXPECT_EQ(office.rowCount(), ours.rowCount()) << copy;
        for (int row = 1; row <= 14; ++row)
            for (int column = 1; column <= 9; ++column)
                EXPECT_EQ(office.cell(row, column), ours.cell(row, column))
                    << copy << " " << row << "," << column;
    }
}

// The same rows written by openpyxl (.xlsx) and xlwt (.xls) read alike: texts, whole and
// other numbers, dates.
TEST(XlsReader, OpenpyxlAndXlwtWorkbooksReadAlike) {
    QTemporaryDir dir;
    const QJsonArray rows{
        QJsonArray{"物品名称", "规格型号", "单位", "备注"},
        QJsonArray{"螺纹钢", "HRB400 Φ12", "吨", QJsonObject{{"date", "2024-03-15"}}},
        QJsonArray{"钢管", 1.5, "米", ""},
        QJsonArray{"螺栓", 5, "个", "it's \"引号\""},
        QJsonArray{"", "", "", ""},
        QJsonArray{"", -1234567.25, "", 0.1},
    };
    const char* expected[6][4] = {
        {"物品名称", "规格型号", "单位", "备注"}, {"螺纹钢", "HRB400 Φ12", "吨", "2024-03-15"},
        {"钢管", "1.5", "米", ""},                {"螺栓", "5", "个", "it's \"引号\""},
        {"", "", "", ""},                         {"", "-1234567.25", "", "0.1"},
    };
    for (const char* name : {"openpyxl.xlsx", "xlwt.xls"}) {
        const QString path = testwb::Write(dir.filePath(QLatin1String(name)), rows);
        if (path.isEmpty())
            GTEST_SKIP() << "python3-openpyxl or python3-xlwt is not installed";
        TXlsReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
        EXPECT_EQ(reader.rowCount(), 6) << name;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(reader.cell(r + 1, c + 1), QString::fromUtf8(expected[r][c]))
                    << name << " " << r + 1 << "," << c + 1;
    }
}

// Parts openpyxl and LibreOffice do not write: inline strings, rich text with a phonetic
// guide (not part of the text), ISO date cells, booleans, formula results, cells without a
// reference, the 1904 date system, a later cell at the same place.
TEST(XlsReader, XlsxCellKindsOfOtherWriters) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinds.xlsx"));
    const char* script = R"py(
import sys, zipfile
parts = {
 "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
 "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/wb.xml"/></Relationships>',
 "book/wb.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/><sheets><sheet name="b" sheetId="2" r:id="rB"/><sheet name="a" sheetId="1" r:id="rA"/></sheets></workbook>',
 "book/_rels/wb.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rA" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/other.xml"/><Relationship Id="rB" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="../first.xml"/><Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="s.xml"/><Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="st.xml"/></Relationships>',
 "book/s.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>螺纹</t></r><r><rPr><b/></rPr><t xml:space="preserve">钢 </t></r><rPh sb="0" eb="1"><t>luo</t></rPh></si><si><t/></si></sst>',
 "book/st.xml": '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts><numFmt numFmtId="170" formatCode="[$-804]yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="171" formatCode="0.00_);[Red]\(0.00\)"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="170"/><xf numFmtId="171"/><xf numFmtId="22"/></cellXfs></styleSheet>',
 "first.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
   '<row r="1"><c r="A1" t="s"><v>0</v></c><c t="inlineStr"><is><t>内联</t></is></c><c r="D1" t="b"><v>1</v></c></row>'
   '<row r="3"><c r="A3" s="1"><v>0</v></c><c r="B3" s="2"><v>12.5</v></c><c r="C3" t="d"><v>2024-03-15T00:00:00</v></c><c r="D3" s="3"><v>43905.75</v></c></row>'
   '<row r="4"><c r="B4"><f>1+1</f><v>2</v></c><c r="C4" t="str"><f>A1</f><v>公式文本</v></c><c r="A4" t="s"><v>1</v></c><c r="B4"><v>7</v></c></row>'
   '</sheetData></worksheet>',
 "other.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>第二个表</t></is></c></row></sheetData></worksheet>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    TXlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
    const struct {
        int row, column;
        const char* text;
    } cells[] = {
        {1, 1, "螺纹钢 "}, {1, 2, "内联"},       {1, 3, ""},      {1, 4, "1"},
        {3, 1, "1904-01-01"}, {3, 2, "12.5"}, {3, 3, "2024-03-15"}, {3, 4, "2024-03-16 18:00:00"},
        {4, 1, ""},       {4, 2, "7"},          {4, 3, "公式文本"}, {2, 1, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(reader.cell(c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;
    EXPECT_EQ(reader.rowCount(), 4);
}

// The program's own .xls export (records without a container) reads back cell for cell.
TEST(XlsReader, OwnExportReadsBack) {
    QTemporaryDir dir;
    XlsWriter xls;
    const QString longName = QString(200, QChar(0x94A2)); // 400 GBK bytes: cut to 127 characters
    xls.writeText(0, 0, QStringLiteral("物品名称"));
    xls.writeText(0, 1, QStringLiteral("O'Neil \"管\""));
    xls.writeNumber(1, 0, 12.46);
    xls.writeNumber(1, 1, 7);
    xls.writeBlank(1, 2);
    xls.writeText(2, 3, longName);
    xls.writeText(3, 0, QStringLiteral("€ 欧元 ㎡"));
    const QString path = dir.filePath(QStringLiteral("export.xls"));
    xls.save(path);

    TXlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
    EXPECT_EQ(reader.rowCount(), 4);
    EXPECT_EQ(reader.cell(1, 1), QStringLiteral("物品名称"));
    EXPECT_EQ(reader.cell(1, 2), QStringLiteral("O'Neil \"管\""));
    EXPECT_EQ(reader.cell(2, 1), QStringLiteral("12.46"));
    EXPECT_EQ(reader.cell(2, 2), QStringLiteral("7"));
    EXPECT_EQ(reader.cell(2, 3), QString());
    EXPECT_EQ(reader.cell(3, 4), longName.left(127));
    EXPECT_EQ(reader.cell(4, 1), QStringLiteral("€ 欧元 ㎡"));

    // Cut anywhere, it is refused whole: no row of a truncated file is read unseen.
    const QByteArray bytes = xls.fileData();
    for (const qsizetype keep : {bytes.size() - 4, bytes.size() / 2, qsizetype(30)}) {
        const QString cut = dir.filePath(QStringLiteral("cut%1.xls").arg(keep));
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(keep));
        f.close();
        TXlsReader damaged;
        EXPECT_FALSE(damaged.open(cut)) << keep;
        EXPECT_EQ(damaged.errorText(), QStringLiteral("工作簿文件已损坏，无法读取。")) << keep;
    }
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

    // An .xlsx cut short, and one whose compressed sheet has a flipped byte.
    QFile xlsx(fixture("catalogue_import.xlsx"));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    const QByteArray zip = xlsx.readAll();
    const QString cutXlsx = dir.filePath(QStringLiteral("cut.xlsx"));
    QFile cx(cutXlsx);
    ASSERT_TRUE(cx.open(QIODevice::WriteOnly));
    cx.write(zip.left(zip.size() * 2 / 3));
    cx.close();
    QByteArray flipped = zip;
    const qsizetype sheet = zip.indexOf("xl/worksheets/sheet1.xml");
    ASSERT_GT(sheet, 0);
    flipped[sheet + 60] = char(flipped[sheet + 60] ^ 0x5A); // inside the deflated data
    const QString flippedXlsx = dir.filePath(QStringLiteral("flipped.xlsx"));
    QFile fx(flippedXlsx);
    ASSERT_TRUE(fx.open(QIODevice::WriteOnly));
    fx.write(flipped);
    fx.close();
    const QString textXlsx = dir.filePath(QStringLiteral("text.xlsx"));
    QFile::copy(text, textXlsx);
    const QString encrypted = testwb::EncryptedPackage(dir.filePath(QStringLiteral("pw.xlsx")));
    ASSERT_FALSE(encrypted.isEmpty()) << "python3-xlwt makes the container";

    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.xls")), "不存在或无法读取"},
        {text, "不是 Excel 工作簿"},
        {textXlsx, "不是 Excel 工作簿"},
        {damaged, "已损坏"},
        {cutXlsx, "已损坏"},
        {flippedXlsx, "已损坏"},
        {fixture("catalogue_password.xls"), "密码保护"},
        {encrypted, "密码保护"},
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

// Files made to hurt the reader: entities that expand a 3 KB .xlsx to gigabytes of text,
// .xls files whose parts disagree (a string record one byte longer, a stream size lowered in
// the container's directory: FreeXL imported 47 and 3 of 120 rows), a folder, a named pipe
// (open() used to wait for a writer for ever).
TEST(XlsReader, HostileFilesAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.xls"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {fixture("hostile/xlsx_entity_quadratic_2KB_imports_400MB_item_name.xlsx"),
         "工作簿文件已损坏：其中含有工作簿不会有的文档类型声明（DTD）"},
        {fixture("hostile/xlsx_inline_entity_quadratic_400MB_cell.xlsx"),
         "工作簿文件已损坏：其中含有工作簿不会有的文档类型声明（DTD）"},
        {fixture("hostile/xls_one_LABELSST_length_byte_imports_47_of_120_rows_silently.xls"),
         "工作簿文件已损坏，无法读取。"},
        {fixture("hostile/xls_stream_size_lie_imports_3_of_120_rows_silently.xls"),
         "工作簿文件已损坏，无法读取。"},
        {dir.path(), "是一个文件夹，不是工作簿文件"},
        {pipe, "不是普通文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TXlsReader reader;
        EXPECT_FALSE(reader.open(c.file));
        EXPECT_TRUE(reader.errorText().contains(QString::fromUtf8(c.reason)))
            << reader.errorText().toStdString();
    }
    // The helper itself takes only regular files, without blocking either.
    QProcess helper;
    helper.start(QStringLiteral(TALLYVANE_XLSREAD), {pipe});
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 0);
    TXlsReader intact;
    ASSERT_TRUE(intact.open(fixture("seed_intact_120_rows.xls"))) << intact.errorText().toStdString();
    EXPECT_EQ(intact.rowCount(), 121);
}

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
        TQuery list(dm->ASQLite3DB);
        dm->Read_JCK_Info(list);
        QStringList rows;
        for (int r = 0; r < list.RecordCount(); ++r)
            rows << list.ValueText(r, 0) + QLatin1Char('|') + list.ValueText(r, 1);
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

// A cell longer than a catalogue field holds (here 40,000 characters in a bare BIFF LABEL) is
// sent cut one character past the limit, and its row is refused in the preview with its
// reason; the other rows import.
TEST_F(DamagedWorkbooks, AnOverlongCellRefusesItsRow) {
    const auto record = [](quint16 id, const QByteArray& data) {
        QByteArray r(4, '\0');
        qToLittleEndian(id, r.data());
        qToLittleEndian(quint16(data.size()), r.data() + 2);
        return r + data;
    };
    const auto label = [&](quint16 row, quint16 column, const QByteArray& latin1) {
        QByteArray d(9, '\0');
        qToLittleEndian(row, d.data());
        qToLittleEndian(column, d.data() + 2);
        qToLittleEndian(quint16(latin1.size()), d.data() + 6);
        return record(0x0204, d + latin1);
    };
    QByteArray bof(16, '\0');
    qToLittleEndian(quint16(0x0600), bof.data());
    qToLittleEndian(quint16(0x0010), bof.data() + 2);
    QByteArray file = record(0x0809, bof);
    // The Chinese heading in BIFF8's UTF-16 form.
    const auto wide = [&](quint16 row, quint16 column, const QString& text) {
        QByteArray d(9, '\0');
        qToLittleEndian(row, d.data());
        qToLittleEndian(column, d.data() + 2);
        qToLittleEndian(quint16(text.size()), d.data() + 6);
        d[8] = 1;
        return record(0x0204, d + QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                             text.size() * 2));
    };
    file += wide(0, 0, QStringLiteral("物品名称")) + wide(0, 1, QStringLiteral("规格型号")) +
            wide(0, 2, QStringLiteral("单位"));
    file += label(1, 0, QByteArray(40000, 'x')) + label(1, 1, "M1") + label(1, 2, "t");
    file += label(2, 0, "short") + label(2, 1, "M2") + label(2, 2, "t");
    file += record(0x000A, QByteArray());
    const QString path = dir.filePath(QStringLiteral("long.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    TXlsReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
    EXPECT_EQ(reader.cell(2, 1).size(), kImportMaxFieldLength + 1);
    TImportPlan plan;
    ASSERT_EQ(dm->Preview_JCKPL([&](int r, int c) { return reader.cell(r, c); }, reader.rowCount(),
                                reader.columnCount(), plan),
              QString());
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].fate, TImportFate::TooLong);
    EXPECT_EQ(plan.rows[1].fate, TImportFate::Add);
    EXPECT_EQ(plan.summary(), QStringLiteral("将添加 1 条，跳过 1 条（内容超过32767个字 1 条）"));
}

// The cells of a workbook as python3's xlrd or openpyxl read them, one line per row, cells
// joined by a tab: the judge of a mutant whose rows differ from the intact file's.
QString cellsByPython(const QString& path) {
    static const char* script = R"(
import sys
p = sys.argv[1]
def show(v):
    if isinstance(v, float) and v == int(v): v = int(v)
    return '' if v is None else str(v)
try:
    if open(p, 'rb').read(2) == b'PK':
        import openpyxl
        ws = openpyxl.load_workbook(p, read_only=True).worksheets[0]
        rows = [[show(v) for v in r] for r in ws.iter_rows(values_only=True)]
    else:
        import xlrd
        s = xlrd.open_workbook(p).sheet_by_index(0)
        rows = [[show(v) for v in s.row_values(r)] for r in range(s.nrows)]
except Exception:
    print('REFUSED'); sys.exit(0)
for r in rows:
    while r and r[-1] == '': r.pop()
    print('\t'.join(r))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(60000))
        return QStringLiteral("TIMEOUT");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString cellsByReader(TXlsReader& reader) {
    QStringList lines;
    for (int r = 1; r <= reader.rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= reader.columnCount(); ++c)
            cells << reader.cell(r, c);
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Damaged copies of an intact 120-row catalogue, .xls and .xlsx, through the import's preview:
// each is refused, or previews all 120 rows to add, or reads exactly as xlrd or openpyxl read
// it (a changed character inside a text is a different file, not a damaged one). Never part
// of the rows without a word. TALLYVANE_FUZZ_COUNT sets the copies per kind (default 120;
// 2,000 and more for a fuzz run).
TEST_F(DamagedWorkbooks, MutantsOfAnIntactCatalogueImportEveryRowOrNone) {
    const int perSource = qEnvironmentVariableIsSet("TALLYVANE_FUZZ_COUNT")
                              ? qEnvironmentVariableIntValue("TALLYVANE_FUZZ_COUNT")
                              : 120;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("TALLYVANE_FUZZ_SEED")) + 27;
    const QString folder = dir.filePath(QStringLiteral("mutants"));
    const QStringList files =
        WriteMutatedWorkbooks({fixture("seed_intact_120_rows.xls")}, folder, seed, perSource) +
        WriteMutatedXlsx({fixture("seed_intact_120_rows.xlsx")}, folder, seed, perSource / 2);
    int refused = 0, whole = 0, asPython = 0;
    QStringList partial;
    for (const QString& path : files) {
        TXlsReader reader;
        if (!reader.open(path)) {
            EXPECT_TRUE(knownRefusal(reader.errorText()))
                << path.toStdString() << ": " << reader.errorText().toStdString();
            ++refused;
            continue;
        }
        TImportPlan plan;
        const QString failure = dm->Preview_JCKPL(
            [&](int r, int c) { return reader.cell(r, c); }, reader.rowCount(), reader.columnCount(), plan);
        if (!failure.isEmpty()) {
            ++refused;
        } else if (plan.toAdd == 120 && plan.skipped == 0) {
            ++whole;
        } else if (cellsByPython(path) == cellsByReader(reader)) {
            ++asPython;
        } else {
            partial << QFileInfo(path).fileName() + QStringLiteral(": ") + plan.summary();
        }
    }
    const int held = refused + whole + asPython;
    std::cout << "tried " << files.size() << ", held " << held << " (refused " << refused
              << ", all rows " << whole << ", read as python reads them " << asPython << ")\n";
    EXPECT_EQ(partial, QStringList()) << partial.join(QLatin1Char('\n')).toStdString();
}

} // namespace
