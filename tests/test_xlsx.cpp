// The .xlsx export: the file name and format chosen in the save dialog, the workbook as
// readers nobody here wrote see it (openpyxl, LibreOffice), and failed writes.
#include "DataGrid.h"
#include "FileSizeLimit.h"
#include "GridExport.h"
#include "GridFixture.h"
#include "ShellFixture.h"
#include "UMain.h"
#include "UPrjStorage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include "RunTool.h"

#include <gtest/gtest.h>

namespace {

// The first worksheet as openpyxl reads it: each row's cells as "kind:value" joined by tabs
// (n number, s text, d date with its number format, - empty), and the sheet's settings.
struct OpenedSheet {
    QStringList rows;
    QString freeze, filter;
    QList<bool> boldHeading;
    QMap<QString, double> widths;
};

OpenedSheet ReadWithOpenpyxl(const QString& file) {
    const QString script = QStringLiteral(R"(
import sys, json, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def show(c):
    v = c.value
    if v is None: return '-'
    if isinstance(v, datetime.datetime): return 'd:%s %s' % (v.strftime('%Y-%m-%d %H:%M:%S'), c.number_format)
    if isinstance(v, (int, float)) and not isinstance(v, bool): return 'n:%r' % v
    return 's:' + str(v)
rows = ['\t'.join(show(c) for c in r) for r in ws.iter_rows()]
print(json.dumps({'rows': rows, 'freeze': ws.freeze_panes, 'filter': ws.auto_filter.ref,
                  'bold': [bool(c.font.b) for c in ws[2]],
                  'widths': {k: d.width for k, d in ws.column_dimensions.items()}}))
)");
    const QJsonObject o =
        QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"), {"-c", script, file})).object();
    OpenedSheet sheet;
    for (const QJsonValue& row : o.value(QStringLiteral("rows")).toArray())
        sheet.rows << row.toString();
    sheet.freeze = o.value(QStringLiteral("freeze")).toString();
    sheet.filter = o.value(QStringLiteral("filter")).toString();
    for (const QJsonValue& b : o.value(QStringLiteral("bold")).toArray())
        sheet.boldHeading << b.toBool();
    const QJsonObject widths = o.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        sheet.widths[it.key()] = it.value().toDouble();
    return sheet;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

// ---- the name and the format ----------------------------------------------------------------

TEST(ExportFileName, TheTypedEndingOrElseTheChosenFilterDecides) {
    struct Case {
        const char* chosen;
        int filter;
        const char* completed;
        ExportFormat format;
    } const cases[] = {
        {"report", 0, "report.xls", ExportFormat::Xls},
        {"report", 1, "report.xlsx", ExportFormat::Xlsx},
        {" report.XLSX ", 0, "report.XLSX", ExportFormat::Xlsx},
        {"report.xls", 1, "report.xls", ExportFormat::Xls},
        {"report.xlsx", 1, "report.xlsx", ExportFormat::Xlsx},
        {"报表ｘｌｓｘ", 1, "报表ｘｌｓｘ.xlsx", ExportFormat::Xlsx},
        {"report.xl", 1, "report.xl.xlsx", ExportFormat::Xlsx},
    };
    for (const Case& c : cases) {
        ExportFormat format{};
        EXPECT_EQ(CompleteExportFileName(QString::fromUtf8(c.chosen), c.filter, &format),
                  QString::fromUtf8(c.completed))
            << c.chosen;
        EXPECT_EQ(format, c.format) << c.chosen;
    }
    // The .xls entry keeps its text and comes first: it is what the dialog starts with.
    EXPECT_EQ(QtFileFilter(ExportFileFilter()),
              QStringLiteral("Excel (*.xls);;Excel 工作簿(*.xlsx)"));
}

// ---- the storage-in list exported through its button --------------------------------------

class XlsxFromWindow : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Model "12" and the remark that is a date are text that merely looks like a number
        // or a date; quantities are stored as typed, dates with and without a time.
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','12','吨'),"
            "(2,'水泥','P.O 42.5','袋');"
            "insert into StockStorage(SSXH,SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) values"
            " (1,1,'5','2024-03-01','HT-1','首批'),"
            " (2,2,'2.5','2024-03-02 08:30:00','HT-1','2024-01-01'),"
            " (3,1,'0.125','2024-03-03','HT-1','');"));
        CurrentProjectNo = QStringLiteral("HT-1");
        CurrentProjectName = QStringLiteral("一号楼");
        main = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        main->show();
    }
    void TearDown() override {
        main.reset();
        ShellTest::TearDown();
    }
    // Clicks 导出数据 in the storage-in list, choosing the given file name and filter entry.
    void exportStorageIn(const QString& name, int filter) {
        dialogs.saveNames = {name};
        dialogs.saveFilters = {filter};
        bool shown = false;
        dialogs.modalHook = [&](QDialog* d) {
            auto* list = qobject_cast<TFrmPrjStorage*>(d);
            EXPECT_NE(list, nullptr);
            if (list) {
                list->show();
                list->BtnExport->click();
                shown = true;
            }
            return int(QDialog::Rejected);
        };
        main->BtnSIn->click();
        EXPECT_TRUE(shown);
    }

    std::unique_ptr<TFrmMain> main;
};

TEST_F(XlsxFromWindow, OpenpyxlReadsNumbersDatesTextsAndTheSheetSettings) {
    const QString file = dir.filePath(QStringLiteral("入库"));
    exportStorageIn(file, 1);
    const QString written = file + QStringLiteral(".xlsx");
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("项目入库列表已经保存到 ") + written) << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(dialogs.lastFilter, ExportFileFilter());

    const OpenedSheet sheet = ReadWithOpenpyxl(written);
    ASSERT_EQ(sheet.rows.size(), 6) << sheet.rows.join('\n').toStdString();
    // The title the printout has above the same list, and the time of the export.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    "^s:项目入库    项目：HT-1 一号楼    导出时间：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t"))
                    .match(sheet.rows[0])
                    .hasMatch())
        << sheet.rows[0].toStdString();
    EXPECT_EQ(sheet.rows[1], QStringLiteral("s:序号\ts:物品名称\ts:规格型号\ts:单位\ts:入库数量\ts:入库日期\ts:备注\ts:操作员\ts:录入时间"));
    const QStringList records = sheet.rows.mid(2, 3);
    EXPECT_EQ(records.join('\n').toStdString(),
              QStringList({
                  "n:3\ts:螺纹钢\ts:12\ts:吨\tn:0.125\td:2024-03-03 00:00:00 yyyy-mm-dd\t-\t-\t-",
                  "n:2\ts:水泥\ts:P.O 42.5\ts:袋\tn:2.5\td:2024-03-02 08:30:00 yyyy-mm-dd hh:mm:ss\ts:2024-01-01\t-\t-",
                  "n:1\ts:螺纹钢\ts:12\ts:吨\tn:5\td:2024-03-01 00:00:00 yyyy-mm-dd\ts:首批\t-\t-",
              }).join('\n').toStdString());
    EXPECT_EQ(sheet.rows[5], QStringLiteral("s:共计：\tn:3\ts:条记录\t-\t-\t-\t-\t-\t-"));

    EXPECT_EQ(sheet.freeze, QStringLiteral("A3")); // title and heading stay in place
    EXPECT_EQ(sheet.filter, QStringLiteral("A2:I5"));
    EXPECT_EQ(sheet.boldHeading, QList<bool>(9, true));
    // Fitted: the name column is wider than the number column, the remark takes its date.
    ASSERT_EQ(sheet.widths.size(), 9);
    EXPECT_GT(sheet.widths[QStringLiteral("B")], sheet.widths[QStringLiteral("A")]);
    EXPECT_GE(sheet.widths[QStringLiteral("F")], 19);
    EXPECT_EQ(Entries(dir.path()).filter(QStringLiteral(".tmp")), QStringList());
}

// The quantities add up in a spreadsheet: LibreOffice sums the column of our file (after
// openpyxl puts a SUM under it), and its own text export quotes texts and not numbers.
TEST_F(XlsxFromWindow, LibreOfficeSumsTheQuantities) {
    const QString soffice = QStringLiteral("/usr/bin/soffice");
    if (!QFile::exists(soffice))
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString file = dir.filePath(QStringLiteral("list.xlsx"));
    exportStorageIn(file, 0); // the typed ending decides
    ASSERT_TRUE(QFile::exists(file));
    const QString summed = dir.filePath(QStringLiteral("summed.xlsx"));
    RunTool(QStringLiteral("/usr/bin/python3"),
        {"-c",
         "import sys, openpyxl\n"
         "wb = openpyxl.load_workbook(sys.argv[1]); wb.worksheets[0]['J3'] = '=SUM(E3:E5)'\n"
         "wb.save(sys.argv[2])\n",
         file, summed});
    const QString out = dir.filePath(QStringLiteral("csv"));
    RunTool(soffice,
        {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"), QStringLiteral("--outdir"),
         out, file, summed},
        90000);
    QFile csv(out + QStringLiteral("/list.csv")), sums(out + QStringLiteral("/summed.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly) && sums.open(QIODevice::ReadOnly)) << "not converted";
    const QStringList lines = QString::fromUtf8(csv.readAll()).remove('\r').split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[2], QStringLiteral("3\t\"螺纹钢\"\t\"12\"\t\"吨\"\t0.125\t2024-03-03\t\t\t"));
    EXPECT_EQ(lines[3],
              QStringLiteral("2\t\"水泥\"\t\"P.O 42.5\"\t\"袋\"\t2.5\t2024-03-02 08:30:00\t\"2024-01-01\"\t\t"));
    EXPECT_EQ(lines[5], QStringLiteral("\"共计：\"\t3\t\"条记录\"\t\t\t\t\t\t"));
    const QStringList summedLines = QString::fromUtf8(sums.readAll()).remove('\r').split('\n');
    ASSERT_GE(summedLines.size(), 3);
    EXPECT_TRUE(summedLines[2].endsWith(QStringLiteral("\t7.625"))) << summedLines[2].toStdString();
}

// ---- the overview's numeric fields, and failed writes ----------------------------------------

struct XlsxFromGrid : OverviewGridFixture {
    void SetUp() override {
        build(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O 42.5','吨'),(2,'电缆','','米');"
            "insert into StockList(SLXH,SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            " (1,1,12.5,20,7.5,'HT-1'),(2,9,0,0,NULL,'HT-1'),(3,2,'abc',3,-1,'HT-1');"));
        open(QStringLiteral("select * from V_StockList where SLHTBH='HT-1' order by SLXH"));
    }
    void exportTo(const QString& file) {
        ExportGridToXlsx(grid.get(), file, QStringLiteral("库存总览"), {QStringLiteral("项目：HT-1")},
                         QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    }
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(XlsxFromGrid, IntegerAndRealFieldsAreNumbersAndNullsEmpty) {
    exportTo(file(QStringLiteral("list.xlsx")));
    const OpenedSheet sheet = ReadWithOpenpyxl(file(QStringLiteral("list.xlsx")));
    EXPECT_EQ(sheet.rows.join('\n').toStdString(),
              QStringList({
                  "s:库存总览    项目：HT-1    导出时间：2024-05-06 07:08:09\t-\t-\t-\t-\t-\t-",
                  "s:序号\ts:物品名称\ts:规格型号\ts:单位\ts:库存量\ts:总入库量\ts:总出库量",
                  "n:1\ts:水泥\ts:P.O 42.5\ts:吨\tn:12.5\tn:20\tn:7.5",
                  "n:2\t-\t-\t-\tn:0\tn:0\t-",
                  "n:3\ts:电缆\t-\ts:米\ts:abc\tn:3\tn:-1",
                  "s:共计：\tn:3\ts:条记录\t-\t-\t-\t-",
              }).join('\n').toStdString());
}

// A folder that cannot take the file: the reason is named, nothing is left, an earlier file of
// that name keeps its contents.
TEST_F(XlsxFromGrid, AFolderThatRefusesTheFileIsNamedAndLeftAsItWas) {
    QFile blocker(file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = Entries(dir.path());
    for (const QString& target : {file(QStringLiteral("missing/a.xlsx")),
                                  file(QStringLiteral("blocker/a.xlsx")), dir.path()}) {
        try {
            exportTo(target);
            ADD_FAILURE() << "saved into " << target.toStdString();
        } catch (const TAppError& e) {
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(target))))
                << e.text().toStdString();
        }
    }
    EXPECT_EQ(Entries(dir.path()), before);
}

// The disk fills up while the workbook is written: with no room, with room for part of it, and
// with room for the finished file but not for the library's uncompressed sheet (which it
// copies without checking): never a success, never a file left, the earlier file kept.
TEST_F(XlsxFromGrid, AFullDiskIsAnErrorAndKeepsTheEarlierFile) {
    open(QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < 3000)"
                        " select x as SLXH, '物品' || x as SBMC, x * 0.5 as SLKCL from n"));
    const QString target = file(QStringLiteral("list.xlsx"));
    exportTo(target);
    const qint64 size = QFileInfo(target).size();
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();
    const QStringList before = Entries(dir.path());

    for (const qint64 room : {qint64(0), size / 2, size + 1}) {
        SCOPED_TRACE(room);
        const QByteArray report = RunWithFileSizeLimit(rlim_t(room), [&] {
            try {
                exportTo(target);
                return QByteArray("saved");
            } catch (const TAppError& e) {
                return e.text().toUtf8();
            }
        });
        EXPECT_TRUE(QString::fromUtf8(report).startsWith(
            QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(target))))
            << report.toStdString();
        QFile now(target);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), earlierBytes);
        EXPECT_EQ(Entries(dir.path()), before);
    }
    // With room enough the file is replaced and whole.
    const QByteArray report = RunWithFileSizeLimit(rlim_t(64) << 20, [&] {
        exportTo(target);
        return QByteArray("saved");
    });
    EXPECT_EQ(report, "saved");
    EXPECT_EQ(ReadWithOpenpyxl(target).rows.size(), 3003);
}

} // namespace
