/*
 * Sets up the 库存预警 list window on TFrmListBase. warningSetup supplies its caption, grid name,
 * columns, search fields and the changes it follows, and the constructor passes that to the base
 * class, then adds a close button to the search panel. readList loads the rows through DMProject
 * for the current project and the given search, and printed lists get the project title line.
 */
#include "UFrmStockWarnings.h"

#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UPublic.h"

#include <QPushButton>

namespace {

// The two search lists pair by position, so 物品名称 searches SBMC and 规格型号 searches SBGG, the same
// fields that carry those captions in WarningColumns.
TListWindowSetup warningSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmStockWarnings");
    setup.caption = QStringLiteral("库存预警");
    setup.clientSize = QSize(1234, 617);
    setup.tabCaption = QStringLiteral("库存预警");
    setup.gridName = QStringLiteral("DBGridEh_StockWarnings");
    setup.columns = TFrmStockWarnings::WarningColumns();
    setup.frozenColumns = 0;
    setup.searchKinds = {QStringLiteral("物品名称"), QStringLiteral("规格型号")};
    setup.searchColumns = {QStringLiteral("SBMC"), QStringLiteral("SBGG")};
    setup.exportPrefix = QStringLiteral("库存预警列表已经保存到 ");
    setup.toolBar = false;
    // Stock and limits change with every movement and every setting of the limits.
    setup.follows.stock = setup.follows.catalogue = setup.follows.currentProject = true;
    return setup;
}

} // namespace

// The footers of the first three columns read as one phrase: 共计：, then the row count under 物品名称,
// then 条记录.
std::vector<GridColumn> TFrmStockWarnings::WarningColumns() {
    return {
        {QStringLiteral("SBXH"), QStringLiteral("物品序号"), 70, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 160, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 180, GridFooter::Text,
         QStringLiteral("条记录")},
        {QStringLiteral("SBDW"), QStringLiteral("单位"), 50},
        {QStringLiteral("KCL"), QStringLiteral("库存量"), 80},
        {QStringLiteral("ZDKC"), QStringLiteral("最低库存"), 80},
        {QStringLiteral("ZGKC"), QStringLiteral("最高库存"), 80},
        {QStringLiteral("QKL"), QStringLiteral("缺口"), 80},
        {QStringLiteral("CCL"), QStringLiteral("超出"), 70},
        {QStringLiteral("ZJRK"), QStringLiteral("最近入库"), 90},
        {QStringLiteral("RJYL"), QStringLiteral("近30天日均用量"), 110},
        {QStringLiteral("KYTS"), QStringLiteral("可用天数"), 70},
        {QStringLiteral("YJLX"), QStringLiteral("预警"), 100},
    };
}

TFrmStockWarnings::TFrmStockWarnings(QWidget* owner) : TFrmListBase(owner, warningSetup()) {
    btnclose = Panel_Search->addButton(QStringLiteral("btnclose"), QStringLiteral("关闭"));
    // The click runs through GUARDED, like the base window's other handlers.
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, BtnCloseClick));
    btnclose->setToolTip(QStringLiteral("关闭（Esc）"));
}

QStringList TFrmStockWarnings::printTitleLines() const { return {ProjectTitleLine()}; }

// CurrentProjectNo is read on every call, so a reload after the project changes lists the new
// project's items.
void TFrmStockWarnings::readList(const TListSearch& search) {
    DMProject->Read_StockWarnings(List(), CurrentProjectNo, search);
}
