/*
 * The project management window on TFrmListBase. Its grid uses ProjectColumns and can be searched
 * by six project fields. A bold red label in the search panel shows the current project number,
 * and a 保存 button sets the selected project as current. Add and edit open TFrmPrjAU modally.
 * Delete asks first, turns away the project now in use, and refreshes the list in every case.
 * LbUSXMBH shows CurrentProjectNo when the window is shown, and the selected number after a
 * successful save.
 */
#include "UProject.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UProjectAU.h"
#include "UPublic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

TListWindowSetup projectSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmProject");
    setup.caption = QStringLiteral("项目管理");
    setup.clientSize = QSize(1219, 603);
    setup.tabCaption = QStringLiteral("项目管理");
    setup.gridName = QStringLiteral("DBGridEh_Project");
    setup.columns = TFrmProject::ProjectColumns();
    // The first four columns (contract number, name, signing unit, owner) stay in view when the
    // grid scrolls sideways.
    setup.frozenColumns = 4;
    // These names pair with searchColumns by position, so 签订日期 searches PIQDRQ and 项目成员 searches
    // PIXMCY; both lists must keep the same length and order.
    setup.searchKinds = {QStringLiteral("项目名称"), QStringLiteral("签约单位"),
                        QStringLiteral("业主方"),   QStringLiteral("合同负责人"),
                        QStringLiteral("签订日期"), QStringLiteral("项目成员")};
    // Case-blind on a server as on a file (the project columns have no pinyin search).
    setup.searchColumns = {QStringLiteral("PIXMMC"), QStringLiteral("PIQYDW"),
                           QStringLiteral("PIYZF"),  QStringLiteral("PIHTFZR"),
                           QStringLiteral("PIQDRQ"), QStringLiteral("PIXMCY")};
    setup.exportPrefix = QStringLiteral("项目信息列表已经保存到 ");
    setup.addName = QStringLiteral("Btnadd");
    setup.addCaption = QStringLiteral("项目添加");
    setup.editCaption = QStringLiteral("项目编辑");
    setup.deleteCaption = QStringLiteral("项目删除");
    // The only selected value is the contract number, which the handlers pass on as the project
    // number.
    setup.selection = {{QStringLiteral("LbXMBH"), QStringLiteral("PIHTBH")}};
    setup.follows.projects = true;
    return setup;
}

// RedLabel gives the colour; the object name lets the label be found by name.
QLabel* boldRed(const QString& name, const QString& text, QWidget* parent) {
    QLabel* label = RedLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// The footer spreads 共计：, the record count and 条记录 across the first three columns, so together
// they read as one total.
std::vector<GridColumn> TFrmProject::ProjectColumns() {
    return {
        {QStringLiteral("PIHTBH"), QStringLiteral("合同编号"), 120, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("PIXMMC"), QStringLiteral("项目名称"), 300, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("PIQYDW"), QStringLiteral("签约单位"), 200, GridFooter::Text,
         QStringLiteral("条记录")},
        {QStringLiteral("PIYZF"), QStringLiteral("业主方"), 200},
        {QStringLiteral("PIQDRQ"), QStringLiteral("签订日期"), 90},
        {QStringLiteral("PIHTFZR"), QStringLiteral("合同负责人"), 100},
        {QStringLiteral("PIZBQ"), QStringLiteral("质保期(月)"), 80},
        {QStringLiteral("PIXMCY"), QStringLiteral("项目成员"), 300},
        {QStringLiteral("PISGRQ"), QStringLiteral("施工日期"), 90},
        {QStringLiteral("PIWGRQ"), QStringLiteral("完工日期"), 90},
        {QStringLiteral("PIYSRQ"), QStringLiteral("验收日期"), 90},
        {QStringLiteral("PIBZ"), QStringLiteral("备注"), 300},
    };
}

TFrmProject::TFrmProject(QWidget* owner)
    : TFrmListBase(owner, projectSetup()) {
    QHBoxLayout* row = Panel_Search->row();
    row->addWidget(boldRed(QStringLiteral("LbUSXMBHCaption"), QStringLiteral("当前使用项目编号："),
                           Panel_Search));
    LbUSXMBH = boldRed(QStringLiteral("LbUSXMBH"), QString(), Panel_Search);
    // With a minimum width, the panel does not shift when the number is empty or changes length.
    LbUSXMBH->setMinimumWidth(120);
    row->addWidget(LbUSXMBH);
    btnsave = Panel_Search->addButton(QStringLiteral("btnsave"), QStringLiteral("保存"));
    btnsave->setToolTip(QStringLiteral("把选中的项目设为当前使用项目"));
    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
}

void TFrmProject::FormShow() {
    TFrmListBase::FormShow();
    LbUSXMBH->setText(CurrentProjectNo);
}

void TFrmProject::readList(const TListSearch& search) { DMProject->Read_XM_Info(List(), search); }

void TFrmProject::BtnaddClick() {
    TFrmPrjAU editor(this);
    // Nothing is reread after the editor closes here.
    editor.setAddMode();
    Dialogs().runModal(&editor);
}

void TFrmProject::BtnEditClick() {
    if (!hasSelection()) {
        ShowInfo(this, QStringLiteral("请先选择需要编辑的内容！"));
        return;
    }
    TFrmPrjAU editor(this);
    // The editor receives the selected number before the selection is cleared.
    editor.setEditMode(selected());
    clearSelection();
    Dialogs().runModal(&editor);
}

void TFrmProject::BtnDelClick() {
    if (!hasSelection()) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    const QString number = selected();
    if (AskYesNo(this, QStringLiteral("是否要删“项目编号为：") + number +
                           QStringLiteral("”的项目信息？\r删除后所有出入库和库存总览数据将全部删除！"))) {
        // The current project is only checked after the user has answered yes, so this refusal
        // comes after the question.
        if (number == CurrentProjectNo) {
            ShowInfo(this, QStringLiteral("当前项目正在使用中，请更换其他项目后再操作！"));
        } else {
            // An empty text means the project was deleted; any other text is reported as a
            // failure.
            const QString error = DMProject->Delete_XM(number);
            if (error.isEmpty())
                ShowInfo(this, QStringLiteral("“项目编号为：") + number +
                                   QStringLiteral("的所有信息已经删除！"));
            else
                ShowFollowUpError(this, QStringLiteral("“项目编号为：") + number +
                                    QStringLiteral("的信息已经删除失败！"));
        }
    }
    // The list is refreshed whether the delete was declined, refused, failed or done, and focus
    // goes back to the search field.
    BtnRefClick();
    edtSearch->setFocus();
}

void TFrmProject::btnsaveClick() {
    if (!hasSelection()) {
        ShowInfo(this, QStringLiteral("请先选择项目信息！"));
        return;
    }
    const QString number = selected();
    // A non-empty result means the setting was not stored; the label then keeps the old number.
    if (!DMProject->Save_CurrentProject(number).isEmpty()) {
        ShowFollowUpError(this, QStringLiteral("操作失败，设置未保存！"));
        return;
    }
    ShowInfo(this, QStringLiteral("操作成功，设置已保存！"));
    // The label follows the saved number without reading CurrentProjectNo again.
    LbUSXMBH->setText(number);
}
