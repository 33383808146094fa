/*
 * Builds the dialog that adds or changes one item's material plan. It is a form of line edits for
 * the catalogue number, the planned quantity, the loss rate and a remark. Under the number, a
 * label shows the catalogue item's name, model and unit. showItem fills that label once at
 * construction and again on every change of the number, and btnSaveClick treats an empty label as
 * an unknown item. Saving checks the quantity and loss through TPlanData::PlanProblem, then stores
 * the plan for CurrentProjectNo, and calls accept only when the returned error text is empty.
 */
#include "UFrmMaterialPlanAU.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "QuantityInput.h"
#include "UDM.h"
#include "UPublic.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmMaterialPlanAU::TFrmMaterialPlanAU(QWidget* owner, const QString& itemNo, const QString& quantity,
                                       const QString& lossRate, const QString& remark)
    : QDialog(owner) {
    setObjectName(QStringLiteral("FrmMaterialPlanAU"));
    // An empty itemNo means adding, so the title says 添加 and the number stays editable; when
    // changing, the number is read-only so the plan cannot move to another item.
    setWindowTitle(itemNo.isEmpty() ? QStringLiteral("材料计划-添加") : QStringLiteral("材料计划-修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* form = new QFormLayout;
    const auto edit = [&](const QString& caption, const QString& name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        form->addRow(caption, e);
        return e;
    };
    edtItem = edit(QStringLiteral("物品序号："), QStringLiteral("edtItem"), itemNo);
    edtItem->setReadOnly(!itemNo.isEmpty());
    LbItem = new QLabel(this);
    LbItem->setObjectName(QStringLiteral("LbItem"));
    form->addRow(QString(), LbItem);
    edtQuantity = edit(QStringLiteral("计划数量："), QStringLiteral("edtQuantity"), quantity);
    edtLoss = edit(QStringLiteral("损耗率(%)："), QStringLiteral("edtLoss"), lossRate);
    edtLoss->setPlaceholderText(QStringLiteral("可不填，如 2"));
    edtRemark = edit(QStringLiteral("备注："), QStringLiteral("edtRemark"), remark);
    // Both numeric fields get the quantity input handling, each with its own hint label that
    // starts hidden.
    for (QLineEdit* e : {edtQuantity, edtLoss}) {
        auto* hint = new QLabel(this);
        hint->hide();
        InstallQuantityInput(e, hint);
    }

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnsave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave->setDefault(true);
    btnClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(edtItem, &QLineEdit::textChanged, this, GUARDED(this, showItem));
    connect(btnSave, &QPushButton::clicked, this, GUARDED(this, btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Called once by hand because the number set through the QLineEdit constructor emits no
    // textChanged, so a changed plan would otherwise open with an empty label and be refused on
    // save.
    showItem();
}

void TFrmMaterialPlanAU::showItem() {
    const QString number = TrimText(edtItem->text());
    bool isNumber = false;
    // Text that is not an integer, such as "12a", is never looked up and leaves the label empty,
    // and so does a found item whose name is empty.
    number.toLongLong(&isNumber);
    const auto item = isNumber ? DMProject->Read_CatalogueItem(number) : std::nullopt;
    LbItem->setText(item && !item->name.isEmpty()
                        ? QStringLiteral("%1　%2　%3").arg(item->name, item->model, item->unit)
                        : QString());
}

void TFrmMaterialPlanAU::btnSaveClick() {
    // An empty label means the number names no catalogue item with a name, as showItem decides;
    // that is the only item check made here.
    if (LbItem->text().isEmpty()) {
        ShowInfo(this, QStringLiteral("请填写基础库中已有物品的序号！"));
        edtItem->setFocus();
        return;
    }
    const QString problem = TPlanData::PlanProblem(edtQuantity->text(), edtLoss->text());
    if (!problem.isEmpty()) {
        ShowInfo(this, problem);
        edtQuantity->setFocus();
        return;
    }
    // The data module has shown a failure already.
    if (DMProject->Save_MaterialPlan(CurrentProjectNo, TrimText(edtItem->text()), edtQuantity->text(),
                                     edtLoss->text(), edtRemark->text())
            .isEmpty())
        accept();
}
