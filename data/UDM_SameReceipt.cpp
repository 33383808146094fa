// A receipt typed twice (the same delivery note entered again) is the commonest way a stock
// grows by what never arrived: the editor asks before storing an identical one.
#include "UDM_Movements.h"

#include "MaintenanceStmt.h"
#include "UDMAttempt.h"
#include "UPublic.h"

#include <QDate>

std::optional<bool> TMovementData::Has_SameStorage(const QString& itemNo, const QString& quantity,
                                                const QString& day, const QString& projectNo) {
    bool found = false;
    const auto failure = attempt([&] {
        const TDecimal wanted = TDecimal::parse(quantity);
        const QDate date = QDate::fromString(day.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            throw EConvertError(QStringLiteral("“%1”不是有效的日期").arg(day));
        // A stored date with a time belongs to its day.
        TStatement s(ASQLite3DB, QStringLiteral("select SSRKSL from StockStorage where SSHTBH=?1 "
                                                "and SSJCKXH=?2 and SSRKRQ>=?3 and SSRKRQ<?4"));
        s.bind(1, projectNo);
        s.bind(2, BareNumber(itemNo).toLongLong());
        s.bind(3, date.toString(QStringLiteral("yyyy-MM-dd")));
        s.bind(4, date.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        while (!found && s.step())
            found = Maintenance::detail::QuantityAt(s, 0) == wanted;
    });
    if (failure) {
        ReportFailure(QStringLiteral("Has_SameStorage"), QStringLiteral("读取入库记录失败！"), *failure);
        return std::nullopt;
    }
    return found;
}
