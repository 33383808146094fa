#include "UFrmOperationLog.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "HandlerGuard.h"
#include "UDM.h"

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
    return values.isEmpty() ? QStringLiteral("（无）") : LogValuesText(values);
}

} // namespace

TFrmOperationLog::TFrmOperationLog(QWidget* owner) : TFrmListBase(owner, logSetup()) {
    for (QTableView* view : grid->findChildren<QTableView*>())
        connect(view, &QAbstractItemView::doubleClicked, this, GUARDED(this, ShowChange));
}

void TFrmOperationLog::readList(const TListSearch& search) {
    DMProject->Read_OperationLog(List(), search);
}

void TFrmOperationLog::ShowChange() {
    GridCellClick();
    if (!hasSelection())
        return;
    ShowInfo(this, selected(1) + QStringLiteral("\n\n【修改前】\n") + fieldLines(selected(2)) +
                       QStringLiteral("\n\n【修改后】\n") + fieldLines(selected(3)));
}
