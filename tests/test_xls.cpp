// The .xls export: the record form, the cells a grid turns into, the row limit, the file name
// completion and the export procedure the list windows share.
#include "DataGrid.h"
#include "DialogService.h"
#include "FileSizeLimit.h"
#include "GbkCodec.h"
#include "GridExport.h"
#include "GridFixture.h"
#include "ScriptedDialogs.h"
#include "TestDb.h"
#include "UMain.h"
#include "XlsWriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <QtEndian>
#include <cstring>
#include "RunTool.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// ---- reading the file back ----------------------------------------------------------------

struct Cell {
    enum Kind { Text, Number, Blank } kind = Blank;
    QByteArray bytes; // GBK, for text cells
    double number = 0;
    QString text() const { return gbk::decode(bytes); }
};

struct Sheet {
    std::map<std::pair<int, int>, Cell> cells;
    const Cell* at(int row, int column) const {
        const auto it = cells.find({row, column});
        return it == cells.end() ? nullptr : &it->second;
    }
    // Rows are counted as the highest row index plus one, since the map's keys order by row first.
    // For example, cells in rows 0 to 4 give 5. Gaps are not noticed, and an empty sheet gives 0.
    int rows() const { return cells.empty() ? 0 : cells.rbegin()->first.first + 1; }
};

// Walks the records one by one and fails on anything the record form does not allow.
::testing::AssertionResult Parse(const QByteArray& data, Sheet& sheet) {
    // Reads a little-endian 16-bit value at a byte offset without a bounds check of its own. Each
    // call below comes after a length check that covers it.
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(data.constData() + at);
    };
    // Beginning of file, then the code page: GBK (936).
    const QByteArray bof = QByteArray::fromHex("090808000000100000000000"
                                               "42000200a803");
    // The file must open with exactly these bytes, so any change to either leading record fails
    // here before the record walk starts.
    if (!data.startsWith(bof))
        return ::testing::AssertionFailure() << "no beginning-of-file and code-page records";
    qsizetype at = bof.size();
    // Each record starts with a 4-byte header: its id, then the length of the body that follows.
    while (at + 4 <= data.size()) {
        const quint16 record = u16(at);
        const quint16 length = u16(at + 2);
        const qsizetype body = at + 4;
        // A record whose stated body runs past the end of the data is refused before any of its
        // fields are read.
        if (body + length > data.size())
            return ::testing::AssertionFailure() << "record overruns the file at " << at;
        // Success is returned only here, so the end record must have an empty body and be the
        // file's last bytes.
        if (record == 0x000A) {
            if (length != 0 || body != data.size())
                return ::testing::AssertionFailure() << "end-of-file record is not last/empty";
            return ::testing::AssertionSuccess();
        }
        // Every remaining record must be a cell: row, column and a 16-bit field that must be zero,
        // so 6 bytes at least. This is checked before the switch, so a short unknown record
        // reports a bad header rather than an unexpected record.
        if (length < 6 || u16(body + 4) != 0)
            return ::testing::AssertionFailure() << "bad cell header at " << at;
        Cell cell;
        switch (record) {
        case 0x0204: {
            // The text's byte count sits after the header, and the body must be exactly 8 plus
            // that count. For example, "中a" is 3 GBK bytes, so the body is 11 bytes long.
            const quint16 n = u16(body + 6);
            if (length != 8 + n || n > 255)
                return ::testing::AssertionFailure() << "bad text length at " << at;
            cell.kind = Cell::Text;
            cell.bytes = data.mid(body + 8, n);
            break;
        }
        case 0x0203: {
            if (length != 14)
                return ::testing::AssertionFailure() << "bad number length at " << at;
            cell.kind = Cell::Number;
            // The 8 bytes after the header are read as a little-endian integer and copied bit for
            // bit into the double.
            const quint64 bits = qFromLittleEndian<quint64>(data.constData() + body + 6);
            std::memcpy(&cell.number, &bits, sizeof bits);
            break;
        }
        case 0x0201:
            if (length != 6)
                return ::testing::AssertionFailure() << "bad blank length at " << at;
            break;
        default:
            return ::testing::AssertionFailure() << "unexpected record " << record;
        }
        // emplace fails on a (row, column) key already present, which catches a writer emitting
        // the same cell twice.
        if (!sheet.cells.emplace(std::make_pair(int(u16(body)), int(u16(body + 2))), cell).second)
            return ::testing::AssertionFailure() << "cell written twice at " << at;
        at = body + length;
    }
    // Reached when the data ends, with fewer than 4 bytes left or none, without an end record.
    return ::testing::AssertionFailure() << "no end-of-file record";
}

::testing::AssertionResult ReadFile(const QString& path, Sheet& sheet) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << path.toStdString();
    return Parse(file.readAll(), sheet);
}

// Expected cell: "T:text", "N:number", "B" (blank).
void ExpectRow(const Sheet& sheet, int row, const QStringList& expected) {
    // An entry that is neither "B" nor starts with "N:" is taken as text, and its first two
    // characters are dropped as the "T:" prefix.
    for (int c = 0; c < expected.size(); ++c) {
        const Cell* cell = sheet.at(row, c);
        // This ASSERT returns from ExpectRow only, so the calling test goes on to its next check.
        ASSERT_NE(cell, nullptr) << "row " << row << " column " << c;
        const QString& e = expected[c];
        const QString what = QStringLiteral("row %1 column %2").arg(row).arg(c);
        if (e == QLatin1String("B")) {
            EXPECT_EQ(cell->kind, Cell::Blank) << what.toStdString();
        } else if (e.startsWith(QLatin1String("N:"))) {
            EXPECT_EQ(cell->kind, Cell::Number) << what.toStdString();
            EXPECT_DOUBLE_EQ(cell->number, e.mid(2).toDouble()) << what.toStdString();
        } else {
            EXPECT_EQ(cell->kind, Cell::Text) << what.toStdString();
            EXPECT_EQ(cell->text(), e.mid(2)) << what.toStdString();
        }
    }
    // Only the column just past the expected ones is checked, so a stray cell further right would
    // go unnoticed.
    EXPECT_EQ(sheet.at(row, int(expected.size())), nullptr) << "extra cell in row " << row;
}

// ---- the record form ----------------------------------------------------------------------

TEST(XlsWriter, WritesEachRecordInItsFixedLayout) {
    XlsWriter xls;
    xls.writeText(1, 2, QStringLiteral("中a"));
    xls.writeNumber(3, 4, 1.5);
    xls.writeBlank(5, 6);
    // An empty text still writes a text record, one whose byte count is zero.
    xls.writeText(7, 0, QString());
    const QByteArray expected = QByteArray::fromHex("0908 0800 0000 1000 0000 0000"
                                                    "4200 0200 a803"
                                                    "0402 0b00 0100 0200 0000 0300 d6d0 61"
                                                    "0302 0e00 0300 0400 0000 0000000000 00f83f"
                                                    "0102 0600 0500 0600 0000"
                                                    "0402 0800 0700 0000 0000 0000"
                                                    "0a00 0000");
    // Both sides are compared as spaced hex, so a failure shows which bytes differ.
    EXPECT_EQ(xls.fileData().toHex(' '), expected.toHex(' '));
}

TEST(XlsWriter, RefusesCellsOutsideTheWorksheet) {
    XlsWriter xls;
    // Row 65535 and column 255 are the last accepted. One past either, or a negative row, throws
    // TAppError.
    EXPECT_NO_THROW(xls.writeBlank(65535, 255));
    EXPECT_THROW(xls.writeBlank(65536, 0), TAppError);
    EXPECT_THROW(xls.writeNumber(0, 256, 1), TAppError);
    EXPECT_THROW(xls.writeText(-1, 0, QStringLiteral("x")), TAppError);
}

TEST(XlsWriter, CutsLongTextsAt255BytesBetweenCharacters) {
    const QString a = QStringLiteral("a");
    const QString zhong = QStringLiteral("中");   // two bytes
    const QString smile = QString::fromUtf8("😀"); // four bytes in GB18030
    // Each case pairs the written text with what must survive the cut. With 252 "a" plus a
    // four-byte character the total is 256 bytes, so the character is dropped. With 251 "a" it is
    // exactly 255 bytes and stays.
    struct Case {
        QString text;
        QString kept;
    } cases[] = {
        {a.repeated(255), a.repeated(255)},
        {a.repeated(300), a.repeated(255)},
        {a + zhong.repeated(200), a + zhong.repeated(127)}, // exactly 255 bytes
        {zhong.repeated(200), zhong.repeated(127)},         // 254: the next would be split
        {a.repeated(252) + smile + a, a.repeated(252)},
        {a.repeated(251) + smile + a, a.repeated(251) + smile},
    };
    // A fresh writer for each case, so the file holds only cell (0,0).
    for (const Case& c : cases) {
        XlsWriter xls;
        xls.writeText(0, 0, c.text);
        Sheet sheet;
        ASSERT_TRUE(Parse(xls.fileData(), sheet));
        // The 255-byte cap is checked on the raw GBK bytes as well as through the decoded text.
        EXPECT_LE(sheet.at(0, 0)->bytes.size(), 255);
        EXPECT_EQ(sheet.at(0, 0)->text(), c.kept) << c.text.size();
    }
}

TEST(XlsWriter, AFailedSaveNamesTheFileAndLeavesNothingBehind) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XlsWriter xls;
    xls.writeText(0, 0, QStringLiteral("标题"));
    // Three targets that cannot be written: a file in a missing folder, a path below a regular
    // file, and the folder itself. Each must throw with a message naming the native path.
    for (const QString& target : {dir.filePath(QStringLiteral("missing/a.xls")),
                                  dir.filePath(QStringLiteral("blocker/a.xls")), dir.path()}) {
        try {
            xls.save(target);
            ADD_FAILURE() << "saved into " << target.toStdString();
        } catch (const TAppError& e) {
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(target))))
                << e.text().toStdString();
        }
    }
    // After all three failures the folder holds only the blocker, so no partial or temporary file
    // was left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"blocker"}));
}

TEST(XlsWriter, AShortWriteIsAnErrorAndKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("list.xls"));
    XlsWriter earlier;
    earlier.writeText(0, 0, QStringLiteral("旧的"));
    earlier.save(target);
    const QByteArray earlierBytes = earlier.fileData();

    XlsWriter xls;
    for (int row = 0; row < 40; ++row)
        xls.writeText(row, 0, QStringLiteral("新的内容"));
    // The new file's full size sets the write limits tried below.
    const qsizetype size = xls.fileData().size();
    // Room for nothing, for part of the file, for all but its last byte: the disk fills up
    // while the file is written. With room for all of it the file is replaced.
    for (const qsizetype room : {qsizetype(0), size / 2, size - 1, size}) {
        SCOPED_TRACE(room);
        // The lambda turns the outcome into bytes: "saved", or the error's text in UTF-8.
        const QByteArray report = RunWithFileSizeLimit(rlim_t(room), [&] {
            try {
                xls.save(target);
                return QByteArray("saved");
            } catch (const TAppError& e) {
                return e.text().toUtf8();
            }
        });
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Only a limit equal to the whole size must succeed and leave exactly the new bytes.
        if (room == size) {
            EXPECT_EQ(report, "saved");
            EXPECT_EQ(file.readAll(), xls.fileData());
        } else {
            EXPECT_TRUE(QString::fromUtf8(report).startsWith(
                QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(target))))
                << report.toStdString();
            // Any smaller limit must leave the earlier file's bytes untouched.
            EXPECT_EQ(file.readAll(), earlierBytes);
        }
        // Checked after every attempt: no stray file sits beside the target.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList({"list.xls"}));
    }
}

// ---- what a grid writes -------------------------------------------------------------------

struct ExportTest : OverviewGridFixture {
    // SLXH 2 points at item 9, which StockBase lacks, so its name, specification and unit come
    // back null. SLXH 3 has the text 'abc' as its stock.
    void SetUp() override {
        // Item 9 is missing from the catalogue (nulls), and one stock value is not a number.
        build(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
            " (1,'水泥','P.O 42.5','吨'),(2,'电缆','','米');"
            "insert into StockList(SLXH,SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            " (1,1,12.5,20,7.5,'HT-1'),(2,9,0,0,NULL,'HT-1'),"
            " (3,2,'abc',3,-1,'HT-1');"));
        // Ordering by SLXH makes the records appear as 1, 2, 3 in the export.
        open(QStringLiteral("select * from V_StockList where SLHTBH='HT-1' order by SLXH"));
    }
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ExportTest, WritesTitlesRecordsAndFooterCellByCell) {
    grid->exportToXls(file(QStringLiteral("list.xls")));
    Sheet sheet;
    ASSERT_TRUE(ReadFile(file(QStringLiteral("list.xls")), sheet));
    EXPECT_EQ(sheet.rows(), 5);
    ExpectRow(
        sheet, 0,
        {"T:序号", "T:物品名称", "T:规格型号", "T:单位", "T:库存量", "T:总入库量", "T:总出库量"});
    // Row 0 holds the titles and rows 1 to 3 the records: numbers become number cells and texts
    // text cells.
    ExpectRow(sheet, 1, {"N:1", "T:水泥", "T:P.O 42.5", "T:吨", "N:12.5", "N:20", "N:7.5"});
    // Nulls become blank cells, while a stored 0 stays a number.
    ExpectRow(sheet, 2, {"N:2", "B", "B", "B", "N:0", "N:0", "B"});
    // An empty text becomes an empty text cell, not a blank, and a non-numeric stock stays text.
    ExpectRow(sheet, 3, {"N:3", "T:电缆", "T:", "T:米", "T:abc", "N:3", "N:-1"});
    // The footer holds a label, the record count as a number, then empty text cells across the
    // remaining columns.
    ExpectRow(sheet, 4, {"T:共计：", "N:3", "T:条记录", "T:", "T:", "T:", "T:"});
}

TEST_F(ExportTest, AnEmptyListHasTheTitleAndFooterRowsOnly) {
    open(QStringLiteral("select * from V_StockList where SLHTBH='none'"));
    grid->exportToXls(file(QStringLiteral("empty.xls")));
    Sheet sheet;
    ASSERT_TRUE(ReadFile(file(QStringLiteral("empty.xls")), sheet));
    // With no records, row 0 is the titles and row 1 the footer, whose count is 0.
    EXPECT_EQ(sheet.rows(), 2);
    ExpectRow(sheet, 1, {"T:共计：", "N:0", "T:条记录", "T:", "T:", "T:", "T:"});
}

TEST_F(ExportTest, FollowsTheSortAndTheColumnOrderShown) {
    grid->sortByColumn(6, Qt::DescendingOrder); // 7.5, -1, null
    QHeaderView* titles = grid->view()->horizontalHeader();
    // Columns are written in visual order, not model order, so moving 库存量 to the front changes the
    // file's column order.
    titles->moveSection(titles->visualIndex(4), 0); // 库存量 first
    titles->hideSection(3);                         // 单位 not shown, not exported
    grid->exportToXls(file(QStringLiteral("sorted.xls")));
    Sheet sheet;
    ASSERT_TRUE(ReadFile(file(QStringLiteral("sorted.xls")), sheet));
    ExpectRow(sheet, 0,
              {"T:库存量", "T:序号", "T:物品名称", "T:规格型号", "T:总入库量", "T:总出库量"});
    ExpectRow(sheet, 1, {"N:12.5", "N:1", "T:水泥", "T:P.O 42.5", "N:20", "N:7.5"});
    ExpectRow(sheet, 2, {"T:abc", "N:3", "T:电缆", "T:", "N:3", "N:-1"});
    ExpectRow(sheet, 3, {"N:0", "N:2", "B", "B", "N:0", "B"});
    // The footer follows the same order: the moved column gets an empty text cell and the label
    // falls under 序号.
    ExpectRow(sheet, 4, {"T:", "T:共计：", "N:3", "T:条记录", "T:", "T:"});
}

TEST_F(ExportTest, RefusesMoreRowsThanTheFileCanNumber) {
    const QString target = file(QStringLiteral("big.xls"));
    // These are the two sides of the limit. Titles, kMaxExportRows records and the footer fill
    // 65536 rows, reaching index 65535, the last row the writer accepts.
    for (int rows : {DataGrid::kMaxExportRows, DataGrid::kMaxExportRows + 1}) {
        // The file is removed first, so the later exists check shows that a refused export writes
        // nothing.
        QFile::remove(target);
        // A recursive query gives n numbered rows with just SLXH and SBMC, enough to reach the
        // limit quickly.
        open(QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n"
                            " where x < %1) select x as SLXH, 'a' as SBMC from n")
                 .arg(rows));
        ASSERT_EQ(grid->rowCount(), rows);
        if (rows == DataGrid::kMaxExportRows) {
            grid->exportToXls(target);
            Sheet sheet;
            ASSERT_TRUE(ReadFile(target, sheet));
            EXPECT_EQ(sheet.rows(), 65536);
            // Row 65535 is the footer, and its column 1 holds the record count as a number.
            EXPECT_EQ(sheet.at(65535, 1)->number, double(rows));
            continue;
        }
        try {
            grid->exportToXls(target);
            ADD_FAILURE() << "exported " << rows << " rows";
        } catch (const TAppError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("列表共有65535条记录，超过了Excel文件的行数上限"
                                               "（65534条），无法导出！"));
        }
        // A refused export leaves no file behind.
        EXPECT_FALSE(QFile::exists(target));
    }
}

// ---- readers nobody here wrote --------------------------------------------------------------

// The list's cells as a reader shows them: one line per row, tab between cells.
const QStringList kReaderRows = {
    QStringLiteral("序号\t物品名称\t规格型号\t单位\t库存量\t总入库量\t总出库量"),
    QStringLiteral("1\t水泥\tP.O 42.5\t吨\t12.5\t20\t7.5"),
    QStringLiteral("2\t\t\t\t0\t0\t"),
    QStringLiteral("3\t电缆\t\t米\tabc\t3\t-1"),
    QStringLiteral("共计：\t3\t条记录\t\t\t\t"),
};

TEST_F(ExportTest, XlrdReadsTheChineseTitlesAndValues) {
    const QString target = file(QStringLiteral("list.xls"));
    grid->exportToXls(target);
    // xlrd refuses 8-bit texts whose code page the file does not name.
    const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "def show(cell):\n"
        "    if cell.ctype == xlrd.XL_CELL_NUMBER: return '%g' % cell.value\n"
        "    return str(cell.value)\n"
        "for r in range(sheet.nrows):\n"
        "    sys.stdout.buffer.write(('\\t'.join(show(c) for c in sheet.row(r)) + '\\n')"
        ".encode('utf-8'))\n");
    // The output is decoded as UTF-8, matching the script's own encoding of each line.
    const QString shown =
        QString::fromUtf8(RunTool(QStringLiteral("/usr/bin/python3"), {"-c", script, target}));
    // Empty lines are dropped before comparing, so trailing newlines do not matter.
    EXPECT_EQ(
        shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n')).toStdString(),
        kReaderRows.join(QLatin1Char('\n')).toStdString());
}

TEST_F(ExportTest, LibreOfficeReadsTheChineseTitlesAndValues) {
    const QString soffice = QStringLiteral("/usr/bin/soffice");
    if (!QFile::exists(soffice))
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString target = file(QStringLiteral("list.xls"));
    grid->exportToXls(target);
    // A profile of its own, so a LibreOffice already running elsewhere is left alone; tab
    // separated, UTF-8.
    const QString out = file(QStringLiteral("csv"));
    RunTool(soffice,
             {QStringLiteral("-env:UserInstallation=file://") + file(QStringLiteral("profile")),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
              QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"),
              QStringLiteral("--outdir"), out, target},
             90000); // within the test's own time limit
    // The conversion writes the input's base name with a .csv extension into the output folder.
    QFile csv(out + QStringLiteral("/list.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "no converted file";
    QString shown = QString::fromUtf8(csv.readAll());
    // Quotes and carriage returns are stripped, so the CSV compares with the same tab-joined lines
    // as xlrd's.
    shown.remove(QLatin1Char('"')).remove(QLatin1Char('\r'));
    EXPECT_EQ(
        shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n')).toStdString(),
        kReaderRows.join(QLatin1Char('\n')).toStdString());
}

// ---- the export procedure -------------------------------------------------------------------

TEST(XlsFileName, CompletesTheExtensionUnlessTheNameEndsInXls) {
    // Names are trimmed first, and only a final ".xls" in any letter case counts. "myxls", with no
    // dot, is kept as chosen. ".xlsx" and full-width letters both get the extension added.
    const std::pair<const char*, const char*> cases[] = {
        {"report", "report.xls"},
        {"report.XLS", "report.XLS"},
        {"report.xls", "report.xls"},
        {"report.xlsx", "report.xlsx.xls"},
        {"myxls", "myxls"},
        {" report ", "report.xls"},
        {"\treport.XlS\r\n", "report.XlS"},
        {"xl", "xl.xls"},
        {"报表ｘｌｓ", "报表ｘｌｓ.xls"},
    };
    for (const auto& [chosen, completed] : cases)
        EXPECT_EQ(CompleteXlsFileName(QString::fromUtf8(chosen)), QString::fromUtf8(completed))
            << chosen;
}

// The real file dialogs read their patterns from the description's parentheses only: a
// description without them would list no file at all.
TEST(QtFileFilter, EveryEntryCarriesItsPatterns) {
    // Each description and its patterns become one entry. A description without parentheses gets
    // the patterns appended, ";" between patterns becomes a space, and entries are joined by ";;".
    const std::pair<const char*, const char*> cases[] = {
        {"Excel (*.xls)|*.xls", "Excel (*.xls)"},
        {"Excel模板|*.xls", "Excel模板 (*.xls)"},
        {"数据库文件 (*.db)|*.db|所有文件|*", "数据库文件 (*.db);;所有文件 (*)"},
        {"表格|*.xls;*.xlsx", "表格 (*.xls *.xlsx)"},
    };
    for (const auto& [filter, qt] : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(filter)), QString::fromUtf8(qt)) << filter;
}

TEST_F(ExportTest, ExportAsksForANameWritesAndTellsWhere) {
    const QString prefix = QStringLiteral("项目库存总览列表已经保存到 ");
    // Cancelled: nothing written, nothing shown.
    ExportGridToXls(grid.get(), grid.get(), prefix);
    EXPECT_EQ(dialogs.lastFilter, ExportFileFilter()); // .xls first: the default
    EXPECT_TRUE(dialogs.messages.empty());

    const QString completed = file(QStringLiteral("report.xls"));
    // A name with spaces around it and no extension: the message must show the trimmed name with
    // ".xls" added.
    dialogs.saveNames = {QStringLiteral("  ") + file(QStringLiteral("report")) +
                         QStringLiteral(" ")};
    ExportGridToXls(grid.get(), grid.get(), prefix);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The message is the given prefix followed by the full completed path.
    EXPECT_EQ(dialogs.last().text, prefix + completed);
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);

    // The same name again replaces the file without a question.
    open(QStringLiteral("select * from V_StockList where SLXH=1"));
    dialogs.saveNames = {completed};
    ExportGridToXls(grid.get(), grid.get(), prefix);
    // The second message is the second entry in total, so no question was asked about replacing
    // the file.
    EXPECT_EQ(dialogs.messages.size(), 2u);
    Sheet sheet;
    ASSERT_TRUE(ReadFile(completed, sheet));
    EXPECT_EQ(sheet.rows(), 3);
    // Only report.xls matches, so replacing the file left no second or backup copy.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.xls*")}), QStringList({"report.xls"}));
}

} // namespace
