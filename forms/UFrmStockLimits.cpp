/*
 * A dialog that sets or clears the minimum and maximum stock warning for one or several items of
 * the current project. It builds two quantity rows and prefills them only when exactly one item is
 * given. Save checks the two texts as a pair with TWarningData::StockLimitProblem, then stores the
 * same limits for every chosen item. Clear removes them for every chosen item. Both accept on
 * success and the close button rejects, so the caller can tell whether anything changed.
 */
#include "UFrmStockLimits.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "QuantityInput.h"
#include "UDM.h"
#include "UPublic.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmStockLimits::TFrmStockLimits(QWidget* owner, const QStringList& itemNos,
                                 const QString& firstName)
    : QDialog(owner), m_itemNos(itemNos) {
    setObjectName(QStringLiteral("FrmStockLimits"));
    setWindowTitle(QStringLiteral("设置库存预警"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    LbItems = new QLabel(this);
    LbItems->setObjectName(QStringLiteral("LbItems"));
    // For three items this reads, for example, "物品：螺丝 等 3 项".
    LbItems->setText(itemNos.size() > 1
                         ? QStringLiteral("物品：%1 等 %2 项").arg(firstName).arg(itemNos.size())
                         : QStringLiteral("物品：%1").arg(firstName));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    // Each row gets its own hidden hint label in column 2, where InstallQuantityInput shows what
    // the edit refused.
    const auto addRow = [&](int row, const QString& caption, const QString& name) {
        auto* label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        auto* hint = new QLabel(this);
        hint->hide();
        InstallQuantityInput(edit, hint);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(hint, row, 2);
        return edit;
    };
    edtMin = addRow(0, QStringLiteral("最低库存："), QStringLiteral("edtMin"));
    edtMax = addRow(1, QStringLiteral("最高库存："), QStringLiteral("edtMax"));
    edtMax->setPlaceholderText(QStringLiteral("可不填"));
    grid->setColumnStretch(1, 1);

    // One item shows what it has; several start empty (they may differ).
    if (itemNos.size() == 1) {
        // The outer optional is the read succeeding and the inner one is a limit existing. The
        // maximum is optional in turn, so an item with only a minimum leaves the second edit
        // empty.
        if (const auto limit = DMProject->Read_StockLimit(CurrentProjectNo, itemNos[0]);
            limit && *limit) {
            edtMin->setText((*limit)->minimum.toString());
            if ((*limit)->maximum)
                edtMax->setText((*limit)->maximum->toString());
        }
    }

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnsave"));
    btnClear = new QPushButton(QStringLiteral("取消预警"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Save is the default button, so Enter in either edit saves, while the other two never take
    // Enter.
    btnSave->setDefault(true);
    btnClear->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btnSave, btnClear, btnClose})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(LbItems);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(btnSave, &QPushButton::clicked, this, GUARDED(this, btnSaveClick));
    connect(btnClear, &QPushButton::clicked, this, GUARDED(this, btnClearClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmStockLimits::btnSaveClick() {
    // The raw texts of both edits are checked together before anything is stored; on a problem,
    // focus returns to the minimum.
    const QString problem = TWarningData::StockLimitProblem(edtMin->text(), edtMax->text());
    if (!problem.isEmpty()) {
        ShowInfo(this, problem);
        edtMin->setFocus();
        return;
    }
    // The data module has shown a failure already.
    if (DMProject->Save_StockLimits(CurrentProjectNo, m_itemNos, edtMin->text(), edtMax->text())
            .isEmpty())
        accept();
}

// Nothing is asked first; the limits of every chosen item are removed in one call.
void TFrmStockLimits::btnClearClick() {
    if (DMProject->Clear_StockLimits(CurrentProjectNo, m_itemNos).isEmpty())
        accept();
}
