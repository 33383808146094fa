/*
 * Refuses a stock or total with more significant digits than a balance column keeps, throwing a
 * message the user can act on.
 */
#include "UDM_ExactBalance.h"

#include "UPublic.h"

void RequireExactBalance(const TDecimal& value) {
    if (value.significantDigits() <= TDecimal::kStoredDigits)
        return;
    throw TAppError(QStringLiteral("保存后的库存数量或累计数量将为 %1，超过了可以精确保存的 %2 "
                                   "位有效数字，数量之间的差距过大。请检查数量后再保存。")
                        .arg(value.toString())
                        .arg(TDecimal::kStoredDigits));
}
