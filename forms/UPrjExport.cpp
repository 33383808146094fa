#include "UPrjExport.h"

#include "UDM.h"
#include "UPrjExportAU.h"

TFrmPrjExport::TFrmPrjExport(QWidget* owner)
    : TFrmMovementList(owner,
                       {QStringLiteral("FrmPrjExport"), QStringLiteral("出库"),
                        QStringLiteral("DBGridEh_PrjExport"), QStringLiteral("StockExport"),
                        QStringLiteral("V_StockExport"), QStringLiteral("SEXH"),
                        QStringLiteral("SECKSL"), QStringLiteral("SECKRQ"), QStringLiteral("SEBZ"),
                        QStringLiteral("SEHTBH"), QStringLiteral("SEJCKXH")},
                       &DMProject->ASQLite3Query_CK) {}

void TFrmPrjExport::readList(const QString& fragment) { DMProject->Read_XMCK_Info(fragment); }

std::unique_ptr<TFrmMovementEditor> TFrmPrjExport::createEditor() {
    return std::make_unique<TFrmPrjExportAU>(this);
}

QString TFrmPrjExport::deleteRecord(const QString& recordNo, const QString& quantity) {
    return DMProject->Delete_XMCK(recordNo, quantity);
}
