// Amounts in capitals, and the printed document read back from its PDF by poppler's pdftotext.
#include "ChineseAmount.h"
#include "DocumentPrint.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ChineseAmount, BankingFormOfAmounts) {
    // The cases cover zeros inside a number written as a single 零, an amount under one 元 starting
    // at its 角 or 分, 整 only when there are no 角 or 分, and 负 in front of a negative amount.
    const struct {
        const char* amount;
        const char* capitals;
    } cases[] = {
        {"1234.56", "壹仟贰佰叁拾肆元伍角陆分"},
        {"0", "零元整"},
        {"0.004", "零元整"}, // rounds to nothing
        {"10000", "壹万元整"},
        {"100005", "壹拾万零伍元整"},
        {"1001.01", "壹仟零壹元零壹分"},
        {"0.2", "贰角"},
        {"0.05", "伍分"},
        {"10.5", "壹拾元伍角"},
        {"1010", "壹仟零壹拾元整"},
        {"100000000", "壹亿元整"},
        {"100010000", "壹亿零壹万元整"},
        {"120003000.7", "壹亿贰仟万零叁仟元柒角"},
        {"2.995", "叁元整"},          // half up to the 分 carries into the 元
        {"0.125", "壹角叁分"},        // half up, not to even
        {"-35.4", "负叁拾伍元肆角"},
    };
    // Each amount goes through TDecimal::parse first, and the failing amount is printed with the
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(ChineseCapitalAmount(TDecimal::parse(QString::fromUtf8(c.amount))),
                  QString::fromUtf8(c.capitals))
            << c.amount;
}

QString pdfText(const QString& pdf) {
    QProcess p;
    // -layout keeps each printed line together, and "-" sends the text to standard output instead
    // of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The wait is up to 60 seconds; on failure a marker holding none of the expected texts is
    // returned, so every check fails and prints it.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    // The reader spaces Chinese and digits as it likes: the comparison ignores blanks.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

TEST(DocumentPrint, AReceiptPrintsItsPartiesLinesTotalsAndSignatures) {
    TDocument doc;
    doc.kind = TDocumentKind::Receipt;
    doc.number = QStringLiteral("RK20261213-001");
    doc.date = QStringLiteral("2026-12-13");
    doc.supplier = QStringLiteral("华新水泥");
    doc.deliveryNote = QStringLiteral("SH-778");
    doc.deliveredBy = QStringLiteral("王师傅");
    doc.lines = {{QStringLiteral("1"), QStringLiteral("30"), QStringLiteral("420"), QStringLiteral("12600.00")},
                 {QStringLiteral("2"), QStringLiteral("2.5"), QStringLiteral("3980.5"), QStringLiteral("9951.25")},
                 {QStringLiteral("3"), QStringLiteral("100"), QString(), QString()}}; // no price yet
    // There is one entry per document line, in the same order, giving the name, specification and
    // unit the slip prints.
    const std::vector<TPrintedItem> items = {{QStringLiteral("水泥"), QStringLiteral("P.O42.5"), QStringLiteral("吨")},
                                             {QStringLiteral("螺纹钢"), QStringLiteral("HRB400 Φ12"), QStringLiteral("吨")},
                                             {QStringLiteral("砂"), QStringLiteral("中砂"), QStringLiteral("方")}};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
    // Printing goes to this PDF file until the empty name is set again after the call.
    SetPrintToPdf(pdf);
    ASSERT_TRUE(PrintDocument(nullptr, doc, items, QStringLiteral("项目：HT-1 一号楼")));
    SetPrintToPdf(QString());
    const QString text = pdfText(pdf);
    // The expected texts are written without spaces because pdfText removes them; the total
    // 22551.25 is 12600.00 + 9951.25, and the line without a price adds nothing.
    for (const char* expected :
         {"入库单", "单号：RK20261213-001", "日期：2026-12-13", "项目：HT-1一号楼", "供应商：华新水泥",
          "送货单号：SH-778", "送货人：王师傅", "水泥P.O42.5", "螺纹钢HRB400Φ12", "3980.5", "9951.25",
          "22551.25", "大写：贰万贰仟伍佰伍拾壹元贰角伍分", "仓库管理员", "验收人"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    // A 领料单 names the team, who took it and where it is used, and its own signatures.
    doc.kind = TDocumentKind::Issue;
    doc.team = QStringLiteral("木工班");
    doc.takenBy = QStringLiteral("李四");
    doc.placeOfUse = QStringLiteral("三层顶板");
    // The table is built without printing, here with no project line.
    const TPrintTable issue = DocumentPrintTable(doc, items, QString());
    EXPECT_EQ(issue.subject, QStringLiteral("领料单"));
    EXPECT_TRUE(issue.titleLines.join('|').contains(QStringLiteral("领料班组/单位：木工班")));
    EXPECT_TRUE(issue.titleLines.join('|').contains(QStringLiteral("使用部位：三层顶板")));
    // The supplier still set from the receipt must not appear on an issue.
    EXPECT_FALSE(issue.titleLines.join('|').contains(QStringLiteral("供应商")));
    EXPECT_EQ(issue.signatures, (QStringList{QStringLiteral("发料人"), QStringLiteral("领料人"),
                                             QStringLiteral("班组负责人")}));
}

} // namespace
