#include "UPrjStorage.h"

#include "Decimal.h"
#include "UDM.h"
#include "UPublic.h"
#include "UPrjStorageAU.h"

TFrmPrjStorage::TFrmPrjStorage(QWidget* owner)
    : TFrmMovementList(owner, {QStringLiteral("FrmPrjStorage"), QStringLiteral("入库"),
                                QStringLiteral("DBGridEh_PrjStorage"), true, QStringLiteral("SSXH"),
                                QStringLiteral("SSRKSL"), QStringLiteral("SSRKRQ"), QStringLiteral("SSBZ")}) {}

std::unique_ptr<TFrmMovementEditor> TFrmPrjStorage::createEditor() {
    return std::make_unique<TFrmPrjStorageAU>(this);
}

QString TFrmPrjStorage::deleteRecord(const QString& recordNo) {
    return DMProject->Delete_XMRK(recordNo);
}

// Taking back a storage-in larger than what is left would make the stock negative: say so
// with the stock, before any question.
QString TFrmPrjStorage::deleteRefusal(const QString& recordNo) {
    const auto stored = record(recordNo);
    if (!stored)
        return QString(); // the read has said why; the delete itself checks again
    const QString quantity = stored->quantity, item = stored->itemNo;
    if (quantity.isEmpty() || item.isEmpty())
        return QString(); // gone meanwhile: the delete itself says so
    const auto stock = DMProject->Read_ItemStock(item, CurrentProjectNo);
    if (!stock || stock->isEmpty())
        return QString(); // the delete itself refuses what cannot be checked here
    try {
        if (TDecimal::parseStored(quantity) > TDecimal::parseStored(*stock))
            return QStringLiteral("该入库记录的数量为 %1，大于当前库存量 %2，删除后库存量将为负数，不能删除！")
                .arg(quantity, *stock);
    } catch (const EConvertError&) {
    }
    return QString();
}
