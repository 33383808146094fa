#include "Decimal.h"

#include "UPublic.h"

#include <QByteArray>
#include <algorithm>

namespace {

using Int = TDecimalUnits;

// 10^38 is the first power beyond what the units may reach (int128 ends near 1.7 * 10^38).
Int power10(int n) {
    Int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}
const Int kLimit = power10(38);

[[noreturn]] void refuse(const QString& text) {
    throw EConvertError(QStringLiteral("“%1”不是有效的数值").arg(text));
}

[[noreturn]] void outOfRange() {
    throw EConvertError(QStringLiteral("数值超出可计算的范围"));
}

// The decimal digits of v >= 0, written backwards into a fixed buffer (no allocation per digit).
QByteArray digitsOf(Int v) {
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = char('0' + int(v % 10));
        v /= 10;
    } while (v > 0);
    return QByteArray(p, int(end - p));
}

// v / 10^n rounded half to even (v >= 0).
Int divideRounded(Int v, int n) {
    if (n <= 0)
        return v;
    if (n > 38)
        return 0;
    const Int p = power10(n);
    Int q = v / p;
    const Int r = v % p;
    const Int half = p / 2;
    if (r > half || (r == half && (q % 2) != 0))
        ++q;
    return q;
}

} // namespace

int TDecimal::read(const char* t, size_t size, bool roundExtra, TDecimal& out) {
    // Blanks and control characters around the number do not count.
    while (size > 0 && static_cast<unsigned char>(*t) <= 0x20) {
        ++t;
        --size;
    }
    while (size > 0 && static_cast<unsigned char>(t[size - 1]) <= 0x20)
        --size;
    const int n = int(size);
    if (n == 0)
        return 1;
    int i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-')
        negative = t[i++] == '-';
    char digits[64]; // mantissa digits, leading zeros dropped, the 64th onwards only counted
    int count = 0, fraction = 0, extra = 0;
    bool point = false, anyDigit = false, extraNonZero = false;
    for (; i < n && t[i] != 'e' && t[i] != 'E'; ++i) {
        const char c = t[i];
        if (c == '.') {
            if (point)
                return 1;
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (point)
                ++fraction;
            if (count == 0 && c == '0')
                continue;
            if (count < int(sizeof digits)) {
                digits[count++] = c;
            } else { // beyond any range kept: only its weight and whether it is zero matter
                ++extra;
                extraNonZero = extraNonZero || c != '0';
            }
        } else {
            return 1;
        }
    }
    if (!anyDigit)
        return 1;
    int exponent = 0;
    if (i < n) { // an exponent: e, optional sign, at least one digit
        ++i;
        bool negativeExp = false;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            negativeExp = t[i++] == '-';
        if (i >= n)
            return 1;
        for (; i < n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return 1;
            if (exponent < 10000)
                exponent = exponent * 10 + (t[i] - '0');
        }
        if (negativeExp)
            exponent = -exponent;
    }
    out = TDecimal();
    if (count == 0)
        return 0;
    // value = digits * 10^shift units (the uncounted extra digits shift the rest up)
    const int shift = exponent - fraction + extra + kScale;
    const int kept = shift >= 0 ? count : count + shift;
    if (kept + std::max(shift, 0) > 38)
        return 3;
    Int units = 0;
    for (int k = 0; k < kept; ++k)
        units = units * 10 + (digits[k] - '0');
    if (shift > 0)
        units *= power10(shift);
    if (kept < count || extraNonZero) {
        const int from = std::max(kept, 0);
        bool nonZero = extraNonZero, rest = extraNonZero;
        for (int k = from; k < count; ++k) {
            nonZero = nonZero || digits[k] != '0';
            if (k > from)
                rest = rest || digits[k] != '0';
        }
        if (!roundExtra && nonZero)
            return 2;
        // Half to even on the first dropped digit and whatever follows it.
        const int first = kept >= 0 && kept < count ? digits[kept] - '0' : 0;
        if (first > 5 || (first == 5 && (rest || (units % 2) != 0)))
            ++units;
    }
    if (units >= kLimit)
        return 3;
    out.m_units = negative ? -units : units;
    return 0;
}

bool TDecimal::parseStored(const char* text, size_t size, TDecimal& out) {
    return read(text, size, true, out) == 0;
}

TDecimal TDecimal::read(const QString& original, bool roundExtra) {
    const QByteArray t = TrimText(original).toLatin1();
    TDecimal out;
    // toLatin1 turns what it cannot represent into '?', which is no number either.
    switch (read(t.constData(), size_t(t.size()), roundExtra, out)) {
    case 0:
        return out;
    case 2:
        throw EConvertError(QStringLiteral("“%1”的小数位数超过%2位").arg(original).arg(kScale));
    case 3:
        outOfRange();
    default:
        refuse(original);
    }
}

TDecimal TDecimal::parse(const QString& text) { return read(text, false); }
TDecimal TDecimal::parseStored(const QString& text) { return read(text, true); }

TDecimal TDecimal::fromDouble(double value) {
    return parseStored(QString::number(value, 'g', kStoredDigits));
}

QString TDecimal::toString() const {
    const Int a = m_units < 0 ? -m_units : m_units;
    static const Int scale = power10(kScale);
    char buffer[64];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // The fraction's digits from the last, trailing zeros left out.
    Int fraction = a % scale;
    bool any = false;
    for (int i = 0; i < kScale; ++i) {
        const int digit = int(fraction % 10);
        fraction /= 10;
        if (digit != 0 || any) {
            *--p = char('0' + digit);
            any = true;
        }
    }
    if (any)
        *--p = '.';
    Int whole = a / scale;
    do {
        *--p = char('0' + int(whole % 10));
        whole /= 10;
    } while (whole > 0);
    if (m_units < 0)
        *--p = '-';
    return QString::fromLatin1(p, int(end - p));
}

double TDecimal::toDouble() const { return toString().toDouble(); }

int TDecimal::significantDigits() const {
    if (m_units == 0)
        return 0;
    QByteArray d = digitsOf(m_units < 0 ? -m_units : m_units);
    while (d.endsWith('0'))
        d.chop(1);
    return int(d.size());
}

TDecimal TDecimal::roundedToSignificant(int digits) const {
    if (m_units == 0)
        return *this;
    const Int a = m_units < 0 ? -m_units : m_units;
    const int drop = int(digitsOf(a).size()) - digits;
    if (drop <= 0)
        return *this;
    TDecimal out;
    const Int rounded = divideRounded(a, drop) * power10(drop);
    if (rounded >= kLimit)
        outOfRange();
    out.m_units = m_units < 0 ? -rounded : rounded;
    return out;
}

TDecimal TDecimal::operator+(const TDecimal& o) const {
    TDecimal out;
    if (__builtin_add_overflow(m_units, o.m_units, &out.m_units) || out.m_units >= kLimit ||
        out.m_units <= -kLimit)
        outOfRange();
    return out;
}

TDecimal TDecimal::operator-(const TDecimal& o) const { return *this + (-o); }

TDecimal TDecimal::operator-() const {
    TDecimal out;
    out.m_units = -m_units;
    return out;
}

bool OnlyDigitsAndPoints(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

QString QuantityProblem(const QString& text) {
    const QString digits = QStringLiteral("数量最多%1位有效数字").arg(TDecimal::kStoredDigits);
    TDecimal value;
    try {
        value = TDecimal::parse(text);
    } catch (const EConvertError&) {
        // Digits with at most one point fail only by their size or their decimals.
        const QString t = TrimText(text);
        return t.count(QLatin1Char('.')) <= 1 && OnlyDigitsAndPoints(t)
                   ? digits
                   : QStringLiteral("不是有效的数量");
    }
    if (value <= TDecimal())
        return QStringLiteral("数量必须大于0");
    if (value.significantDigits() > TDecimal::kStoredDigits)
        return digits;
    return QString();
}
