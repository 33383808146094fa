#pragma once
// The catalogue import's reading of a worksheet before anything is stored: where its heading
// is, which columns hold the four values, and what becomes of every row. No engine, no
// widgets: the data module feeds it the catalogue's items, the preview window shows it.
#include <QString>
#include <functional>
#include <vector>

enum class TImportFate {
    Add,             // 新增
    InCatalogue,     // 已在基础库中
    DuplicateInFile, // 文件中重复: an earlier row of the file adds the same item
    MissingModel,    // 缺少规格型号
    MissingUnit,     // 缺少单位
    NotRead,         // 空行后未读: at or after the first row without a name
    Footer,          // 合计行: the totals row of the program's own export
    TooLong,         // a value longer than a catalogue field holds
};
// The longest value a catalogue field takes from a workbook: what a worksheet cell holds.
inline constexpr int kImportMaxFieldLength = 32767;
QString ImportFateText(TImportFate fate);

struct TImportRow {
    int sheetRow = 0;                  // as the worksheet numbers it (1-based)
    QString name, model, unit, remark; // without surrounding blanks
    TImportFate fate = TImportFate::Add;
};

// Columns (1-based; 0 = absent) of the four values, found by their titles in the heading row.
// `number` is the 序号 column of the program's own export, whose footer row it marks.
struct TImportColumns {
    int headingRow = 0;
    int name = 0, model = 0, unit = 0, remark = 0, number = 0;
};

struct TImportPlan {
    TImportColumns columns;
    std::vector<TImportRow> rows; // every row below the heading that holds anything
    int toAdd = 0;
    int skipped = 0;
    // "将添加 N 条，跳过 M 条" and, where rows were skipped, how many of each fate.
    QString summary() const;
};

using TImportCells = std::function<QString(int row, int column)>;

// The heading is looked for in the first kImportHeadingRows rows: the program's .xlsx export
// puts a title above it. It must name 物品名称, 规格型号 and 单位 (备注 and 序号 are taken
// where present), in any column order, each once. Returns "" and fills columns, or the
// reason, naming the expected headings.
inline constexpr int kImportHeadingRows = 10;
QString FindImportHeading(const TImportCells& cell, int rowCount, int columnCount,
                          TImportColumns& columns);

// Gives every row below the heading its fate, the checks of a single add included (a name, a
// model, a unit). inCatalogue(name, model, unit) tells whether the catalogue holds the item.
// cell may throw.
TImportPlan ClassifyImportRows(
    const TImportCells& cell, int rowCount, const TImportColumns& columns,
    const std::function<bool(const QString& name, const QString& model, const QString& unit)>&
        inCatalogue);
