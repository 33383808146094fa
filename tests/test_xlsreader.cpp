// Reading .xls workbooks: cell kinds as text, workbooks of two writers alike, and the reasons
// given for files that are no usable workbook.
#include "XlsReader.h"

#include "UPublic.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString fixture(const char* name) {
    return QStringLiteral(TALLYVANE_FIXTURES "/") + QLatin1String(name);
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

} // namespace
