#include "UPrjStorage.h"

#include "UDM.h"
#include "UPrjStorageAU.h"

TFrmPrjStorage::TFrmPrjStorage(QWidget* owner)
    : TFrmMovementList(owner,
                       {QStringLiteral("FrmPrjStorage"), QStringLiteral("入库"),
                        QStringLiteral("DBGridEh_PrjStorage"), QStringLiteral("StockStorage"),
                        QStringLiteral("V_StockStorage"), QStringLiteral("SSXH"),
                        QStringLiteral("SSRKSL"), QStringLiteral("SSRKRQ"), QStringLiteral("SSBZ"),
                        QStringLiteral("SSHTBH")},
                       &DMProject->ASQLite3Query_RK) {}

void TFrmPrjStorage::readList(const QString& fragment) { DMProject->Read_XMRK_Info(fragment); }

std::unique_ptr<TFrmMovementEditor> TFrmPrjStorage::createEditor() {
    return std::make_unique<TFrmPrjStorageAU>(this);
}

QString TFrmPrjStorage::deleteRecord(const QString& recordNo, const QString& quantity) {
    return DMProject->Delete_XMRK(recordNo, quantity);
}
