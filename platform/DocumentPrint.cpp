/*
 * Turns one stored document, plus the catalogue data for its lines, into a TPrintTable for the
 * shared table printer. The title lines depend on whether the document involves a supplier. Six
 * fixed columns are filled row by row from a captured copy of the document. The footer carries the
 * total in figures and in Chinese capitals, followed by the kind's three signature labels.
 * PrintDocument only builds this table and hands it to PrintTable.
 */
#include "DocumentPrint.h"

#include "ChineseAmount.h"

namespace {

// Who signs each kind: the one who hands the material over first.
QStringList signaturesOf(TDocumentKind kind) {
    switch (kind) {
    case TDocumentKind::Receipt:
        return {QStringLiteral("仓库管理员"), QStringLiteral("送货人"), QStringLiteral("验收人")};
    case TDocumentKind::Issue:
        return {QStringLiteral("发料人"), QStringLiteral("领料人"), QStringLiteral("班组负责人")};
    case TDocumentKind::TeamReturn:
        return {QStringLiteral("退料人"), QStringLiteral("收料人"), QStringLiteral("班组负责人")};
    case TDocumentKind::SupplierReturn:
        return {QStringLiteral("仓库管理员"), QStringLiteral("经办人"), QStringLiteral("供应商签收")};
    }
    // Reached only for a value outside the four kinds; the table then prints no signature lines.
    return {};
}

// "标签：值" pairs of a line, spaced apart; an empty value still shows its label to fill in.
QString fields(std::initializer_list<std::pair<const char*, QString>> pairs) {
    QStringList parts;
    for (const auto& [label, value] : pairs)
        parts << QString::fromUtf8(label) + QStringLiteral("：") + value;
    return parts.join(QStringLiteral("        "));
}

bool fromSupplier(TDocumentKind kind) {
    // These kinds show supplier, delivery note and deliverer; every other kind shows team, taker
    // and place of use.
    return kind == TDocumentKind::Receipt || kind == TDocumentKind::SupplierReturn;
}

} // namespace

TPrintTable DocumentPrintTable(const TDocument& doc, const std::vector<TPrintedItem>& items,
                               const QString& projectTitle) {
    TPrintTable table;
    table.subject = DocumentKindName(doc.kind);
    table.titleLines << fields({{"单号", doc.number}, {"日期", doc.date}}) << projectTitle;
    if (fromSupplier(doc.kind))
        table.titleLines << fields({{"供应商", doc.supplier},
                                    {"送货单号", doc.deliveryNote},
                                    {"送货人", doc.deliveredBy}});
    else
        table.titleLines << fields({{"领料班组/单位", doc.team},
                                    {"领料人", doc.takenBy},
                                    {"使用部位", doc.placeOfUse}});
    if (!doc.remark.isEmpty())
        table.titleLines << QStringLiteral("备注：") + doc.remark;

    // Name and model share a column wide enough for the total in capitals under it.
    table.columns = {{QStringLiteral("序号"), 40, true},  {QStringLiteral("物品名称及规格型号"), 320},
                     {QStringLiteral("单位"), 50},         {QStringLiteral("数量"), 90, true},
                     {QStringLiteral("单价"), 90, true},   {QStringLiteral("金额"), 100, true}};
    table.rowCount = int(doc.lines.size());
    // doc and items are captured by value, so the callback stays usable after the caller's objects
    // are gone. row must be below the number of lines.
    table.cell = [doc, items](int row, int column) -> QString {
        const TDocumentLine& line = doc.lines[size_t(row)];
        // A line without a matching catalogue entry prints a blank name, model and unit instead of
        // reading past the end of items.
        const TPrintedItem item = size_t(row) < items.size() ? items[size_t(row)] : TPrintedItem{};
        switch (column) {
        case 0: return QString::number(row + 1);
        case 1: return (item.name + QLatin1Char(' ') + item.model).trimmed();
        case 2: return item.unit;
        case 3: return line.quantity;
        case 4: return line.unitPrice;
        // Column 5, and any higher index, gives the amount.
        default: return line.amount;
        }
    };
    // The total of the amounts as stored (each to the 分), never of rounded shown figures.
    TDecimal total;
    for (const TDocumentLine& line : doc.lines)
        if (!line.amount.isEmpty())
            total += TDecimal::parseStored(line.amount);
    table.footer = {QStringLiteral("合计"), QStringLiteral("大写：") + ChineseCapitalAmount(total),
                    QString(), QString(), QString(), total.toFixed(2)};
    table.signatures = signaturesOf(doc.kind);
    return table;
}

bool PrintDocument(QWidget* window, const TDocument& doc, const std::vector<TPrintedItem>& items,
                   const QString& projectTitle) {
    return PrintTable(window, DocumentPrintTable(doc, items, projectTitle));
}
