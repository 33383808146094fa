/*
 * Builds the operation-log list. logSetup gives the grid's seven columns, the search kinds and
 * follow flags for every kind of write, and the constructor adds a filter row under the search
 * panel: two open-ended dates, the user, an editable action list, the project and the item.
 * readList packs the filter row and the panel's search into one TOperationLogFilter for
 * Read_OperationLog, so the filters apply on every reread. BtnRefClick empties the filter row
 * before the base refresh. A double click anywhere in the grid shows the selected line's before
 * and after values.
 */
#include "UFrmOperationLog.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UDM_OperationLog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

TListWindowSetup logSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmOperationLog");
    setup.caption = QStringLiteral("操作日志");
    setup.clientSize = QSize(1234, 617);
    setup.tabCaption = QStringLiteral("操作日志");
    setup.gridName = QStringLiteral("DBGridEh_OperationLog");
    setup.columns = {
        {QStringLiteral("OLSJ"), QStringLiteral("时间"), 150, GridFooter::Text, QStringLiteral("共计：")},
        {QStringLiteral("OLYH"), QStringLiteral("操作员"), 90, GridFooter::Count},
        {QStringLiteral("OLDZ"), QStringLiteral("操作"), 110},
        {QStringLiteral("OLHTBH"), QStringLiteral("项目"), 110},
        {QStringLiteral("OLJL"), QStringLiteral("记录"), 80},
        {QStringLiteral("OLQ"), QStringLiteral("修改前"), 330},
        {QStringLiteral("OLH"), QStringLiteral("修改后"), 330},
    };
    setup.frozenColumns = 0;
    setup.searchKinds = {QStringLiteral("操作员"), QStringLiteral("操作"), QStringLiteral("项目"),
                         QStringLiteral("时间"), QStringLiteral("记录")};
    setup.searchColumns = {QStringLiteral("OLYH"), QStringLiteral("OLDZ"), QStringLiteral("OLHTBH"),
                           QStringLiteral("OLSJ"), QStringLiteral("OLJL")};
    setup.exportPrefix = QStringLiteral("操作日志已经保存到 ");
    setup.toolBar = false;
    // ShowChange reads selected(1), (2) and (3) as the action, the before values and the after
    // values, so this order must match.
    setup.selection = {{QStringLiteral("LbXH"), QStringLiteral("OLXH")},
                       {QStringLiteral("LbDZ"), QStringLiteral("OLDZ")},
                       {QStringLiteral("LbQ"), QStringLiteral("OLQ")},
                       {QStringLiteral("LbH"), QStringLiteral("OLH")}};
    // Every write adds a line.
    setup.follows.stock = setup.follows.catalogue = setup.follows.projects =
        setup.follows.currentProject = true;
    return setup;
}

// A stored value as one field a line.
QString fieldLines(const QString& values) {
    // An empty stored value shows "（无）" rather than a blank section. Other values are laid out one
    // field a line by LogValuesText.
    return values.isEmpty() ? QStringLiteral("（无）") : LogValuesText(values);
}

// The actions the program writes, offered in the filter (any other text is searched too).
const char* const kActions[] = {
    "", "入库", "出库", "入库添加", "入库修改", "入库删除", "出库添加", "出库修改", "出库删除",
    "调拨", "库存总览删除", "盘点调整", "基础库添加", "基础库修改", "基础库删除", "基础库导入",
    "撤销导入", "项目添加", "项目修改", "项目删除", "设为当前项目", "添加用户", "停用用户",
    "启用用户", "设置角色", "重置密码", "直接修改"};

// This date stands for an open end. openDate makes it the minimum, so the special value text shows
// "不限" there, and dayOf turns it into a null QDate. As a result, 2000-01-01 itself cannot be
// chosen as a real bound.
const QDate kOpen(2000, 1, 1);

// A new picker starts at kOpen, so both date ends begin open.
QDateEdit* openDate(QWidget* parent, const QString& name) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setMinimumDate(kOpen);
    edit->setSpecialValueText(QStringLiteral("不限"));
    edit->setDate(kOpen);
    return edit;
}

QDate dayOf(const QDateEdit* edit) { return edit->date() == kOpen ? QDate() : edit->date(); }

} // namespace

TFrmOperationLog::TFrmOperationLog(QWidget* owner) : TFrmListBase(owner, logSetup()) {
    // Each table view inside the grid is connected, so a double click on any of them opens
    // ShowChange.
    for (QTableView* view : grid->findChildren<QTableView*>())
        connect(view, &QAbstractItemView::doubleClicked, this, GUARDED(this, ShowChange));
    auto* filters = new QWidget(TabSheet);
    filters->setObjectName(QStringLiteral("Panel_Filter"));
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(6, 0, 6, 0);
    const auto caption = [&](const QString& text) { row->addWidget(new QLabel(text, filters)); };
    const auto edit = [&](const QString& name, int width) {
        auto* e = new QLineEdit(filters);
        e->setObjectName(name);
        e->setFixedWidth(width);
        row->addWidget(e);
        // Pressing Return in the user, project or item field filters just as the button does.
        connect(e, &QLineEdit::returnPressed, this, GUARDED(this, BtnFilterClick));
        return e;
    };
    caption(QStringLiteral("日期："));
    DtpFrom = openDate(filters, QStringLiteral("DtpFrom"));
    row->addWidget(DtpFrom);
    caption(QStringLiteral("至"));
    DtpTo = openDate(filters, QStringLiteral("DtpTo"));
    row->addWidget(DtpTo);
    caption(QStringLiteral("操作员："));
    EdtUser = edit(QStringLiteral("EdtUser"), 90);
    caption(QStringLiteral("操作："));
    CbbAction = new QComboBox(filters);
    CbbAction->setObjectName(QStringLiteral("CbbAction"));
    CbbAction->setEditable(true);
    for (const char* action : kActions)
        CbbAction->addItem(QString::fromUtf8(action));
    CbbAction->setFixedWidth(120);
    row->addWidget(CbbAction);
    caption(QStringLiteral("项目："));
    EdtProject = edit(QStringLiteral("EdtProject"), 100);
    caption(QStringLiteral("物品："));
    EdtItem = edit(QStringLiteral("EdtItem"), 100);
    EdtItem->setToolTip(QStringLiteral("物品名称，可输入拼音首字母"));
    BtnFilter = AddPanelButton(filters, row, QStringLiteral("BtnFilter"), QStringLiteral("筛选"));
    connect(BtnFilter, &QPushButton::clicked, this, GUARDED(this, BtnFilterClick));
    row->addStretch(1);
    BtnCloseLog = AddPanelButton(filters, row, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    connect(BtnCloseLog, &QPushButton::clicked, this, GUARDED(this, BtnCloseClick));
    // The filter row is placed just below Panel_Search. If the page's layout is not a box layout,
    // the row is not added to any layout.
    if (auto* page = qobject_cast<QBoxLayout*>(TabSheet->layout()))
        page->insertWidget(page->indexOf(Panel_Search) + 1, filters);
}

void TFrmOperationLog::readList(const TListSearch& search) {
    TOperationLogFilter filter;
    filter.from = dayOf(DtpFrom);
    filter.to = dayOf(DtpTo);
    filter.user = EdtUser->text();
    filter.action = CbbAction->currentText();
    filter.projectNo = EdtProject->text();
    filter.item = EdtItem->text();
    filter.search = search;
    Read_OperationLog(*DMProject, List(), filter);
}

// The filter rereads first and then clears the selection, so no stale row stays highlighted in the
// new result.
void TFrmOperationLog::BtnFilterClick() {
    reread();
    clearSelection();
}

// The filters are reset before the base refresh runs, so anything it reads through readList sees
// an empty filter row with both date ends open.
void TFrmOperationLog::BtnRefClick() {
    DtpFrom->setDate(kOpen);
    DtpTo->setDate(kOpen);
    for (QLineEdit* e : {EdtUser, EdtProject, EdtItem})
        e->clear();
    CbbAction->setCurrentIndex(0);
    TFrmListBase::BtnRefClick();
}

// The double-clicked row goes through GridCellClick before the selection is checked. With no
// selection nothing is shown.
void TFrmOperationLog::ShowChange() {
    GridCellClick();
    if (!hasSelection())
        return;
    ShowInfo(this, selected(1) + QStringLiteral("\n\n【修改前】\n") + fieldLines(selected(2)) +
                       QStringLiteral("\n\n【修改后】\n") + fieldLines(selected(3)));
}
