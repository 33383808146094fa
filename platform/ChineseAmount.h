#pragma once
// An amount of money in the capitals a cheque, an invoice or a printed slip writes it in, so
// it cannot be altered by adding a stroke: "壹仟零壹元零壹分", "壹万元整", "负贰角".
#include "Decimal.h"

#include <QString>

// Rounded half up to 分 first; beyond 亿亿 (more than 20 digits of 元) the figures are kept.
QString ChineseCapitalAmount(const TDecimal& amount);
