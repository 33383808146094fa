/*
 * Shows the current project's material plans as a TFrmListBase list window. planSetup gives its
 * caption, columns, search fields and the changes that make it follow, and readList fills it from
 * the data module's plan report. Rows whose CJH column holds any text are painted with
 * OverPlanColour. Adding and changing open TFrmMaterialPlanAU modally; changing first reads the
 * stored plans to find the selected item, so the dialog gets the values as stored rather than as
 * the list shows them. Deleting asks for confirmation first and clears the selection only after
 * the data module reports no error.
 */
#include "UFrmMaterialPlans.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "UFrmMaterialPlanAU.h"
#include "UDM.h"
#include "UPublic.h"

#include <QColor>

namespace {

TListWindowSetup planSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmMaterialPlans");
    setup.caption = QStringLiteral("材料计划");
    setup.clientSize = QSize(1234, 617);
    setup.tabCaption = QStringLiteral("计划与实际");
    setup.gridName = QStringLiteral("DBGridEh_MaterialPlans");
    setup.columns = TFrmMaterialPlans::PlanColumns();
    setup.frozenColumns = 0;
    setup.searchKinds = {QStringLiteral("物品名称"), QStringLiteral("规格型号")};
    setup.searchColumns = {QStringLiteral("SBMC"), QStringLiteral("SBGG")};
    setup.exportPrefix = QStringLiteral("计划与实际列表已经保存到 ");
    setup.editCaption = QStringLiteral("修改");
    // The buttons below take selected(0) as the item number (SBXH) and selected(1) as the name
    // (SBMC), matching the order of these pairs.
    setup.selection = {{QStringLiteral("LbSBXH"), QStringLiteral("SBXH")},
                       {QStringLiteral("LbSBMC"), QStringLiteral("SBMC")}};
    // Use against the plan changes with every movement, names with the catalogue.
    setup.follows.stock = setup.follows.catalogue = setup.follows.currentProject = true;
    return setup;
}

} // namespace

std::vector<GridColumn> TFrmMaterialPlans::PlanColumns() {
    return {
        {QStringLiteral("SBXH"), QStringLiteral("物品序号"), 70, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 150, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 150, GridFooter::Text,
         QStringLiteral("条记录")},
        {QStringLiteral("SBDW"), QStringLiteral("单位"), 50},
        {QStringLiteral("JHSL"), QStringLiteral("计划数量"), 80},
        {QStringLiteral("JHSHL"), QStringLiteral("损耗率(%)"), 70},
        {QStringLiteral("JHHSH"), QStringLiteral("计划含损耗"), 85},
        {QStringLiteral("RKL"), QStringLiteral("已入库"), 80},
        {QStringLiteral("CKL"), QStringLiteral("已领用"), 80},
        {QStringLiteral("JHSY"), QStringLiteral("计划剩余"), 80},
        {QStringLiteral("SYBL"), QStringLiteral("用量比例(%)"), 85},
        {QStringLiteral("CJH"), QStringLiteral("超计划"), 60},
        {QStringLiteral("JHBZ"), QStringLiteral("备注"), 150},
    };
}

QColor TFrmMaterialPlans::OverPlanColour() { return QColor(255, 205, 205); }

TFrmMaterialPlans::TFrmMaterialPlans(QWidget* owner) : TFrmListBase(owner, planSetup()) {
    // Any non-empty CJH text marks the row as over plan; an empty one returns a null QVariant,
    // which leaves the grid's own background.
    grid->model()->setRowBackground([this](int row) -> QVariant {
        const TQuery& q = List();
        return q.ValueText(row, q.FieldIndex(QStringLiteral("CJH"))).isEmpty() ? QVariant()
                                                                               : QVariant(OverPlanColour());
    });
}

QStringList TFrmMaterialPlans::printTitleLines() const { return {ProjectTitleLine()}; }

void TFrmMaterialPlans::readList(const TListSearch& search) {
    DMProject->Read_PlanReport(List(), CurrentProjectNo, search);
}

void TFrmMaterialPlans::BtnAddClick() {
    TFrmMaterialPlanAU dialog(this, QString(), QString(), QString(), QString());
    Dialogs().runModal(&dialog);
}

void TFrmMaterialPlans::BtnEditClick() {
    if (selected(0).isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要修改的内容！"));
        return;
    }
    // The plan as stored (the list shows it as numbers).
    TQuery plans(DMProject->ASQLite3DB);
    DMProject->Read_MaterialPlans(plans, CurrentProjectNo);
    const int item = plans.FieldIndex(QStringLiteral("SBXH"));
    // A linear search of the stored plans; if no row carries the selected number, for instance
    // after it was deleted elsewhere, no dialog opens and nothing is shown.
    for (int row = 0; row < plans.RecordCount(); ++row)
        if (plans.ValueText(row, item) == selected(0)) {
            TFrmMaterialPlanAU dialog(this, selected(0), plans.ValueText(row, plans.FieldIndex(QStringLiteral("JHSL"))),
                                      plans.ValueText(row, plans.FieldIndex(QStringLiteral("JHSHL"))),
                                      plans.ValueText(row, plans.FieldIndex(QStringLiteral("JHBZ"))));
            Dialogs().runModal(&dialog);
            return;
        }
}

void TFrmMaterialPlans::BtnDelClick() {
    if (selected(0).isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    // Because of the short-circuit, no delete is attempted unless the user answers yes, and the
    // selection is kept when the delete returns an error text.
    if (AskYesNo(this, QStringLiteral("是否要删除“%1”的材料计划？").arg(selected(1))) &&
        DMProject->Delete_MaterialPlans(CurrentProjectNo, {selected(0)}).isEmpty())
        clearSelection();
}
