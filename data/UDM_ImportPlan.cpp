/*
 * Turns a worksheet's cells into an import plan: it finds the heading row by its exact trimmed
 * titles, then gives each non-empty row below it one fate, either added or a single reason to
 * skip, and counts both. The caller supplies the cell reader and the catalogue lookup.
 * FindImportHeading must run first, because ClassifyImportRows reads only the columns it found.
 * ImportFateText and summary turn the fates and counts into the preview's words.
 */
#include "UDM_ImportPlan.h"

#include "UPublic.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <map>

namespace {

// Heading titles, compared with the trimmed cell text; 序号 is optional and serves only to recognise
// the footer.
const char* const kName = "物品名称";
const char* const kModel = "规格型号";
const char* const kUnit = "单位";
const char* const kRemark = "备注";
const char* const kNumber = "序号";

QString expectedHeadings() {
    return QStringLiteral("表头应为“物品名称”“规格型号”“单位”“备注”（列的顺序不限），"
                          "即基础库模板或本程序导出的基础库列表的表头。");
}

// The totals row the program's export writes last: "共计：" under 序号, the count under the
// name and "条记录" under the model.
bool isFooter(const QString& number, const QString& name, const QString& model) {
    // Both the full-width and the ASCII colon are accepted.
    if (number == QStringLiteral("共计：") || number == QStringLiteral("共计:"))
        return true;
    // Otherwise a whole number under the name with 条记录 under the model marks the footer, as in
    // "25" and "条记录".
    bool whole = false;
    name.toLongLong(&whole);
    return whole && model == QStringLiteral("条记录");
}

// The 0x1F separator keeps the parts apart, so "a","bc" and "ab","c" give different keys.
QString itemKey(const QString& name, const QString& model, const QString& unit) {
    return name + QChar(0x1F) + model + QChar(0x1F) + unit;
}

} // namespace

QString ImportFateText(TImportFate fate) {
    switch (fate) {
    case TImportFate::Add:
        return QStringLiteral("新增");
    case TImportFate::InCatalogue:
        return QStringLiteral("已在基础库中");
    case TImportFate::DuplicateInFile:
        return QStringLiteral("文件中重复");
    case TImportFate::MissingModel:
        return QStringLiteral("缺少规格型号");
    case TImportFate::MissingUnit:
        return QStringLiteral("缺少单位");
    case TImportFate::NotRead:
        return QStringLiteral("空行后未读");
    case TImportFate::Footer:
        return QStringLiteral("合计行");
    case TImportFate::TooLong:
        return QStringLiteral("内容超过%1个字").arg(kImportMaxFieldLength);
    }
    // Reached only for a value outside the enumeration, which gets an empty text.
    return QString();
}

QString TImportPlan::summary() const {
    QString text = QStringLiteral("将添加 %1 条，跳过 %2 条").arg(toAdd).arg(skipped);
    // With nothing skipped, the bracketed counts are left off.
    if (skipped == 0)
        return text;
    // In the order of the fates, so the same file always reads the same.
    std::map<int, int> counts;
    for (const TImportRow& row : rows)
        if (row.fate != TImportFate::Add)
            ++counts[int(row.fate)];
    QStringList parts;
    for (const auto& [fate, count] : counts)
        parts << QStringLiteral("%1 %2 条").arg(ImportFateText(TImportFate(fate))).arg(count);
    return text + QStringLiteral("（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
}

QString FindImportHeading(const TImportCells& cell, int rowCount, int columnCount,
                          TImportColumns& columns) {
    columns = {};
    // Only the first kImportHeadingRows rows are searched, or fewer when the sheet is shorter.
    const int lastRow = std::min(rowCount, kImportHeadingRows);
    for (int row = 1; row <= lastRow; ++row) {
        TImportColumns found;
        found.headingRow = row;
        // Holds the first title met a second time in this row.
        QString twice;
        for (int column = 1; column <= columnCount; ++column) {
            const QString title = TrimText(cell(row, column));
            const struct {
                const char* title;
                int* slot;
            } known[] = {{kName, &found.name},
                         {kModel, &found.model},
                         {kUnit, &found.unit},
                         {kRemark, &found.remark},
                         {kNumber, &found.number}};
            for (const auto& k : known) {
                if (title != QString::fromUtf8(k.title))
                    continue;
                // A slot already set means the title is repeated; only the first repeated title is
                // named.
                if (*k.slot != 0 && twice.isEmpty())
                    twice = title;
                *k.slot = column;
            }
        }
        if (found.name == 0)
            continue; // a title line above the heading, or no heading at all
        // A row that has 物品名称 decides the heading, so a repeated title refuses the sheet instead
        // of searching further down.
        if (!twice.isEmpty())
            return QStringLiteral("第%1行的表头中“%2”出现了不止一次，无法确定导入哪一列。")
                       .arg(row)
                       .arg(twice) +
                   expectedHeadings();
        // Remark and number may be absent; their column stays 0 and reads as empty.
        QStringList missing;
        if (found.model == 0)
            missing << QString::fromUtf8(kModel);
        if (found.unit == 0)
            missing << QString::fromUtf8(kUnit);
        if (!missing.isEmpty())
            return QStringLiteral("第%1行的表头缺少“%2”。")
                       .arg(row)
                       .arg(missing.join(QStringLiteral("”“"))) +
                   expectedHeadings();
        columns = found;
        return QString();
    }
    return QStringLiteral("工作表的前%1行中没有基础库的表头。").arg(kImportHeadingRows) +
           expectedHeadings();
}

TImportPlan ClassifyImportRows(
    const TImportCells& cell, int rowCount, const TImportColumns& columns,
    const std::function<bool(const QString&, const QString&, const QString&)>& inCatalogue) {
    TImportPlan plan;
    plan.columns = columns;
    // Column 0 stands for an absent column and reads as "".
    const auto read = [&](int row, int column) { return column > 0 ? cell(row, column) : QString(); };
    // Keys of the rows already planned as Add, so that later repeats can be caught.
    QSet<QString> added;
    bool stopped = false;
    for (int row = columns.headingRow + 1; row <= rowCount; ++row) {
        const QString rawName = read(row, columns.name), rawModel = read(row, columns.model),
                      rawUnit = read(row, columns.unit), rawRemark = read(row, columns.remark);
        const QString number = TrimText(read(row, columns.number));
        TImportRow r{row, TrimText(rawName), TrimText(rawModel), TrimText(rawUnit),
                     TrimText(rawRemark), TImportFate::Add};
        // A wholly blank row is left out of the plan, but it still ends the list because its name
        // is empty.
        const bool empty = r.name.isEmpty() && r.model.isEmpty() && r.unit.isEmpty() &&
                           r.remark.isEmpty() && number.isEmpty();
        // stopped stays set, so every later non-empty row becomes NotRead, and so does this row
        // when it holds anything else.
        if (r.name.isEmpty())
            stopped = true; // as ever, the first row without a name ends the list
        if (empty)
            continue;
        if (stopped) {
            r.fate = TImportFate::NotRead;
        } else if (columns.number > 0 || r.model == QStringLiteral("条记录")) {
            if (isFooter(number, r.name, r.model))
                r.fate = TImportFate::Footer;
        }
        // size() counts UTF-16 units, so the character count is taken only past the limit; a
        // character outside the BMP counts once.
        const auto tooLong = [](const QString& v) {
            return v.size() > kImportMaxFieldLength &&
                   v.toUcs4().size() > kImportMaxFieldLength;
        };
        // Checks run in a fixed order: too long, model, unit, catalogue, file duplicate. A row
        // keeps the first check it fails.
        if (r.fate == TImportFate::Add &&
            (tooLong(r.name) || tooLong(r.model) || tooLong(r.unit) || tooLong(r.remark))) {
            r.fate = TImportFate::TooLong;
        } else if (r.fate == TImportFate::Add) {
            if (r.model.isEmpty()) {
                r.fate = TImportFate::MissingModel;
            } else if (r.unit.isEmpty()) {
                r.fate = TImportFate::MissingUnit;
            } else if (inCatalogue(r.name, r.model, r.unit) ||
                       // an item stored with its blanks by an earlier import
                       ((rawName != r.name || rawModel != r.model || rawUnit != r.unit) &&
                        inCatalogue(rawName, rawModel, rawUnit))) {
                r.fate = TImportFate::InCatalogue;
            } else {
                const QString key = itemKey(r.name, r.model, r.unit);
                // The first of the repeated rows is added and later ones are skipped; the rows are
                // compared after trimming.
                if (added.contains(key))
                    r.fate = TImportFate::DuplicateInFile;
                else
                    added.insert(key);
            }
        }
        // Each row counts once, so toAdd plus skipped equals the number of rows in the plan.
        if (r.fate == TImportFate::Add)
            ++plan.toAdd;
        else
            ++plan.skipped;
        plan.rows.push_back(std::move(r));
    }
    return plan;
}
