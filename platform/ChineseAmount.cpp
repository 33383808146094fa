#include "ChineseAmount.h"

#include <QStringList>

namespace {

const QChar kDigits[] = {u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'};
const QString kPlaces[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
const QString kGroups[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"),
                           QStringLiteral("万亿"), QStringLiteral("亿亿")};

// The whole 元 of a digit string without leading zeros ("" for none): four-digit groups from
// the highest, one 零 for each run of zeros between written digits.
QString capitalYuan(const QString& digits) {
    QString out;
    bool zeroPending = false;
    const int groups = int((digits.size() + 3) / 4);
    for (int g = groups - 1; g >= 0; --g) {
        const int end = int(digits.size()) - 4 * g;
        const QString group = digits.mid(std::max(0, end - 4), std::min(4, end));
        bool groupWritten = false;
        for (int i = 0; i < group.size(); ++i) {
            const int d = group[i].digitValue();
            const int place = int(group.size()) - 1 - i;
            if (d == 0) {
                zeroPending = zeroPending || !out.isEmpty();
                continue;
            }
            if (zeroPending)
                out += kDigits[0];
            zeroPending = false;
            out += kDigits[d] + kPlaces[place];
            groupWritten = true;
        }
        if (groupWritten)
            out += kGroups[g];
    }
    return out;
}

} // namespace

QString ChineseCapitalAmount(const TDecimal& amount) {
    // Rounded to 分 half up, on the exact digits rather than on a binary fraction.
    const QString text = amount.abs().toString();
    QString whole = text.section(QLatin1Char('.'), 0, 0);
    QString fraction = text.section(QLatin1Char('.'), 1, 1) + QStringLiteral("000");
    // Integer arithmetic on the cents: 20 digits of 元 and two of 分 fit 128 bits.
    TDecimalUnits cents = 0;
    for (const QChar c : whole + fraction.left(2))
        cents = cents * 10 + c.digitValue();
    if (fraction[2].digitValue() >= 5)
        ++cents;
    const int fen = int(cents % 10);
    const int jiao = int(cents / 10 % 10);
    TDecimalUnits yuan = cents / 100;
    whole.clear();
    for (; yuan > 0; yuan /= 10)
        whole.prepend(QChar(u'0' + int(yuan % 10)));
    if (whole.size() > 20)
        return amount.toString();

    const QString sign = amount.isNegative() && cents > 0 ? QStringLiteral("负") : QString();
    if (cents == 0)
        return QStringLiteral("零元整");
    QString out = capitalYuan(whole);
    if (!out.isEmpty())
        out += QStringLiteral("元");
    if (jiao == 0 && fen == 0)
        return sign + out + QStringLiteral("整");
    if (jiao > 0)
        out += kDigits[jiao] + QStringLiteral("角");
    else if (!out.isEmpty())
        out += kDigits[0]; // 壹元零伍分: the 角 left out is said
    if (fen > 0)
        out += kDigits[fen] + QStringLiteral("分");
    return sign + out;
}
