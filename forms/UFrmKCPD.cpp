#include "UFrmKCPD.h"

#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UPublic.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Compared as a number: the balance column holds numbers whether written quoted or bare.
const QString kInStock = QStringLiteral(" and SLKCL>0 ");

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
    return setup;
}

} // namespace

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

TFrmKCPD::TFrmKCPD(QWidget* owner) : TFrmListBase(owner, countSetup(), &DMProject->ASQLite3Query_PD) {
    btnclose = Panel_Search->addButton(QStringLiteral("btnclose"), QStringLiteral("关闭"));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
    btnclose->setToolTip(QStringLiteral("关闭（Esc）")); // Esc closes the dialog by itself
}

void TFrmKCPD::btncloseClick() { BtnCloseClick(); }

void TFrmKCPD::readList(const QString& fragment) {
    DMProject->Read_KCZLPD_Info(CurrentProjectNo, fragment);
}

QString TFrmKCPD::wholeListFragment() const { return kInStock; }

QString TFrmKCPD::searchFragment(int kind, const QString& text) const {
    static const char* const columns[] = {"SBMC", "SBGG"};
    if (kind < 0 || kind >= int(std::size(columns)))
        return QString();
    return kInStock + QStringLiteral("and ") + ColumnContains(QLatin1String(columns[kind]), text) +
           QStringLiteral(" ");
}
