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

TListWindowSpec countSpec() {
    TListWindowSpec spec;
    spec.objectName = QStringLiteral("FrmKCPD");
    spec.caption = QStringLiteral("库存盘点");
    spec.clientSize = QSize(1234, 617);
    spec.tabCaption = QStringLiteral("库存盘点（库存量>0）");
    spec.gridName = QStringLiteral("DBGridEh_KCPD");
    spec.columns = TFrmKCPD::CountColumns();
    spec.frozenColumns = 0;
    spec.searchKinds = {QStringLiteral("物品名称"), QStringLiteral("规格型号")};
    spec.exportPrefix = QStringLiteral("项目库存总览盘点列表已经保存到 ");
    spec.toolBar = false;
    return spec;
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

TFrmKCPD::TFrmKCPD(QWidget* owner) : TFrmListBase(owner, countSpec(), &DMProject->ASQLite3Query_PD) {
    Panel_Search->row()->addStretch(1);
    btnclose = Panel_Search->addButton(QStringLiteral("btnclose"), QStringLiteral("关闭"));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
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
    return kInStock + QStringLiteral("and ") + QLatin1String(columns[kind]) +
           QStringLiteral(" like ") + LikeContains(text) + QStringLiteral(" ");
}
