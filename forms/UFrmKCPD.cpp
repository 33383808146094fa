/*
 * Implements the stock-count window as a list window configured by countSetup. It lists book
 * quantities on the first tab, with 实盘录入 and 盘点记录 pages added after it. FormShow and reread reload
 * those two pages only when the data file has the count tables; otherwise their tabs are disabled
 * and a red note explains why. 打印盘点表 prints a blank sheet built from the current grid rows, which
 * StockTake may fill in. A post from StockTake refreshes the list through BtnRefClick.
 */
#include "UFrmKCPD.h"

#include "DataGrid.h"
#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UFrmStockTake.h"
#include "UPublic.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

// These settings are handed to TFrmListBase. searchColumns pair with searchKinds by position: 物品名称
// searches SBMC and 规格型号 searches SBGG.
TListWindowSetup countSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmKCPD");
    setup.caption = QStringLiteral("库存盘点");
    setup.clientSize = QSize(1234, 617);
    setup.tabCaption = QStringLiteral("库存盘点（库存量>0）");
    setup.gridName = QStringLiteral("DBGridEh_KCPD");
    setup.columns = TFrmKCPD::CountColumns();
    setup.frozenColumns = 0;
    setup.songGrid = true;
    setup.searchKinds = {QStringLiteral("物品名称"), QStringLiteral("规格型号")};
    setup.exportPrefix = QStringLiteral("项目库存总览盘点列表已经保存到 ");
    setup.toolBar = false;
    setup.searchColumns = {QStringLiteral("SBMC"), QStringLiteral("SBGG")};
    // The book quantities follow every change of the stock, and of the items' names.
    setup.follows.stock = setup.follows.catalogue = setup.follows.currentProject = true;
    return setup;
}

} // namespace

// The footer reads across the first three columns: "共计：", then the count of the listed items, then
// "条记录".
std::vector<GridColumn> TFrmKCPD::CountColumns() {
    return {
        {QStringLiteral("SLXH"), QStringLiteral("序号"), 80, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 300, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 555, GridFooter::Text,
         QStringLiteral("条记录")},
        {QStringLiteral("SLKCL"), QStringLiteral("库存量"), 81},
        {QStringLiteral("SLZRKL"), QStringLiteral("总入库量"), 84},
        {QStringLiteral("SLZCKL"), QStringLiteral("总出库量"), 87},
    };
}

TFrmKCPD::TFrmKCPD(QWidget* owner) : TFrmListBase(owner, countSetup()) {
    // The buttons are added after the panel's own controls, so they sit at the right of the search
    // row.
    BtnPrintSheet = Panel_Search->addButton(QStringLiteral("BtnPrintSheet"), QStringLiteral("打印盘点表"));
    btnclose = Panel_Search->addButton(QStringLiteral("btnclose"), QStringLiteral("关闭"));
    connect(BtnPrintSheet, &QPushButton::clicked, this, GUARDED(this, BtnPrintSheetClick));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
    btnclose->setToolTip(QStringLiteral("关闭（Esc）")); // Esc closes the dialog by itself
    StockTake = new TFrmStockTake(PageControl);
    PageControl->addTab(StockTake, QStringLiteral("实盘录入"));
    StockHistory = new TFrmStockTakeHistory(PageControl);
    PageControl->addTab(StockHistory, QStringLiteral("盘点记录"));
    LbPDNote = new QLabel(QStringLiteral("本数据文件缺少盘点所需的数据表（升级数据库结构没有成功，原因见运行日志），"
                                         "“实盘录入”和“盘点记录”不可用。"),
                          this);
    LbPDNote->setObjectName(QStringLiteral("LbPDNote"));
    LbPDNote->setWordWrap(true);
    LbPDNote->setStyleSheet(QStringLiteral("color: #b00000; padding: 4px;"));
    LbPDNote->hide();
    layout()->addWidget(LbPDNote);
    // A post changed the books: the list (and with it the history) shows them whole again.
    connect(StockTake, &TFrmStockTake::posted, this, [this] { BtnRefClick(); });
}

void TFrmKCPD::FormShow() {
    TFrmListBase::FormShow();
    // Without the count's tables the list still serves a count on paper.
    const bool counts = DMProject->CountTablesPresent();
    // Both count pages follow whether the tables exist, and the note is shown exactly when they
    // are disabled.
    for (QWidget* page : {static_cast<QWidget*>(StockTake), static_cast<QWidget*>(StockHistory)})
        PageControl->setTabEnabled(PageControl->indexOf(page), counts);
    LbPDNote->setVisible(!counts);
    if (!counts)
        return;
    StockTake->reload();
    StockHistory->reload();
}

void TFrmKCPD::btncloseClick() { BtnCloseClick(); }

QStringList TFrmKCPD::printTitleLines() const { return {ProjectTitleLine()}; }

void TFrmKCPD::BtnPrintSheetClick() {
    TPrintTable sheet;
    sheet.subject = QStringLiteral("盘点表");
    sheet.titleLines = {ProjectTitleLine(),
                        QStringLiteral("盘点日期：") + DateToText(QDate::currentDate())};
    sheet.columns = CountSheetColumns();
    sheet.rowCount = grid->rowCount();
    const TQuery* q = grid->query();
    // The sheet's view row is mapped through sourceRow to the query's row, so the sheet follows
    // the grid's current order. Column 0 is the 1-based row number; columns above 4 are left blank
    // for writing in.
    sheet.cell = [this, q](int row, int column) {
        static const char* const fields[] = {"", "SBMC", "SBGG", "SBDW", "SLKCL"};
        if (column == 0)
            return QString::number(row + 1);
        if (column > 4)
            return QString();
        return q->ValueText(grid->model()->sourceRow(row), q->FieldIndex(QLatin1String(fields[column])));
    };
    sheet.footer = {QStringLiteral("合计"), QStringLiteral("共 %1 种物品").arg(sheet.rowCount)};
    sheet.signatures = {QStringLiteral("盘点人"), QStringLiteral("复核人")};
    // If fillSheet returns true, the footer is built again from sheet.rowCount, so the item count
    // matches the rows the sheet ends up with.
    if (StockTake->fillSheet(sheet))
        sheet.footer = {QStringLiteral("合计"), QStringLiteral("共 %1 种物品").arg(sheet.rowCount)};
    PrintTable(this, sheet);
}

void TFrmKCPD::readList(const TListSearch& search) {
    // The list reads the current project's stock, narrowed by the search from the panel.
    DMProject->Read_KCZLPD_Info(List(), CurrentProjectNo, search);
}

void TFrmKCPD::reread() {
    TFrmListBase::reread();
    // The count's book quantities and the history follow the stock too, once shown.
    if (List().Active() && PageControl->isTabEnabled(PageControl->indexOf(StockTake))) {
        StockTake->reload();
        StockHistory->reload();
    }
}
