#include "Decimal.h"

#include "UPublic.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Int = TDecimalUnits;

// Powers of ten up to 10^38, the first beyond what the units may reach (int128 ends near
// 1.7 * 10^38). A table: reports turn every running balance into text.
struct Powers {
    Int p[39];
    Powers() {
        p[0] = 1;
        for (int i = 1; i < 39; ++i)
            p[i] = p[i - 1] * 10;
    }
};
const Powers& powers() {
    static const Powers table;
    return table;
}
Int power10(int n) { return powers().p[n]; }
const Int kLimit = power10(38);

[[noreturn]] void refuse(const QString& text) {
    throw EConvertError(QStringLiteral("“%1”不是有效的数值").arg(text));
}

[[noreturn]] void outOfRange() {
    throw EConvertError(QStringLiteral("数值超出可计算的范围"));
}

// Writes the digits of v >= 0 backwards ending before p, at least minDigits of them (leading
// zeros), and returns the first. Works in 18-digit pieces: 128-bit division is slow, 64-bit is
// not.
char* writeDigits(Int v, char* p, int minDigits = 1) {
    constexpr quint64 kPiece = 1000000000000000000ULL;
    char* const end = p;
    while (v >= Int(kPiece)) {
        quint64 piece = quint64(v % Int(kPiece));
        v /= Int(kPiece);
        for (int i = 0; i < 18; ++i) {
            *--p = char('0' + piece % 10);
            piece /= 10;
        }
    }
    quint64 rest = quint64(v);
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    while (end - p < minDigits)
        *--p = '0';
    return p;
}

// The decimal digits of v >= 0.
QByteArray digitsOf(Int v) {
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = writeDigits(v, end);
    return QByteArray(p, int(end - p));
}

// How many decimal digits v > 0 has.
int digitCount(Int v) {
    const Powers& table = powers();
    int n = 1;
    while (n < 39 && v >= table.p[n])
        ++n;
    return n;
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
    // Most stored quantities have few decimals: a decimal of at most 15 significant digits
    // whose correctly rounded double is the value is that value's 15-digit form (15 digits
    // survive a trip through a double), found without formatting any text.
    if (std::isfinite(value)) {
        const double a = std::fabs(value);
        for (int k = 0; k <= 6; ++k) {
            const double p = double(static_cast<quint64>(power10(k)));
            const double scaled = std::nearbyint(a * p);
            if (scaled >= 1e15)
                break;
            if (scaled / p == a) {
                TDecimal out;
                out.m_units = Int(static_cast<qint64>(scaled)) * power10(kScale - k);
                if (value < 0)
                    out.m_units = -out.m_units;
                return out;
            }
        }
    }
    return parseStored(QString::number(value, 'g', kStoredDigits));
}

QString TDecimal::toString() const {
    const Int a = m_units < 0 ? -m_units : m_units;
    const Int scale = power10(kScale);
    char buffer[64];
    char* end = buffer + sizeof buffer;
    // The fraction's digits with its trailing zeros left out, then the whole part's.
    char* fractionEnd = end;
    char* p = writeDigits(a % scale, end, kScale);
    while (fractionEnd > p && fractionEnd[-1] == '0')
        --fractionEnd;
    const int fractionDigits = int(fractionEnd - p);
    char* q;
    if (fractionDigits > 0) {
        // Move the kept fraction digits to the end of the buffer, behind a point.
        std::memmove(end - fractionDigits, p, size_t(fractionDigits));
        q = end - fractionDigits;
        *--q = '.';
    } else {
        q = end;
    }
    q = writeDigits(a / scale, q);
    if (m_units < 0)
        *--q = '-';
    return QString::fromLatin1(q, int(end - q));
}

double TDecimal::toDouble() const { return toString().toDouble(); }

double TDecimal::storedDouble() const {
    const Int rounded = roundedToSignificant(kStoredDigits).m_units;
    const Int a = rounded < 0 ? -rounded : rounded;
    if (a == 0)
        return 0.0;
    // a = m * 10^(e + kScale) with m below 10^15 < 2^53 and |e| <= 22: m and the power of ten
    // are both exact doubles, so one multiplication or division rounds correctly.
    const int extra = std::max(0, digitCount(a) - kStoredDigits);
    const double m = double(static_cast<quint64>(a / power10(extra)));
    const int e = extra - kScale;
    const double p = double(static_cast<quint64>(power10(std::abs(e))));
    const double value = e >= 0 ? m * p : m / p;
    return rounded < 0 ? -value : value;
}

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
    const int drop = digitCount(a) - digits;
    if (drop <= 0)
        return *this;
    TDecimal out;
    const Int rounded = divideRounded(a, drop) * power10(drop);
    if (rounded >= kLimit)
        outOfRange();
    out.m_units = m_units < 0 ? -rounded : rounded;
    return out;
}

TDecimal TDecimal::dividedBy(qint64 divisor, int decimals) const {
    if (divisor <= 0)
        throw EConvertError(QStringLiteral("除数必须大于0"));
    const int drop = kScale - std::clamp(decimals, 0, kScale);
    const Int a = m_units < 0 ? -m_units : m_units;
    // a / (divisor * 10^drop), rounded half to even, without forming the product when it
    // would not fit: a is below 10^38 and 10^drop at most 10^18.
    const Int step = power10(drop);
    const Int wide = a / step, rest = a % step;
    Int q = wide / Int(divisor);
    const Int r = (wide % Int(divisor)) * step + rest; // below divisor * step
    const Int whole = Int(divisor) * step;
    if (2 * r > whole || (2 * r == whole && (q % 2) != 0))
        ++q;
    TDecimal out;
    out.m_units = (m_units < 0 ? -q : q) * step;
    return out;
}

namespace {

// 256-bit unsigned arithmetic for products of two units before a division: four 64-bit limbs,
// least significant first. Only what timesRatio needs.
__extension__ typedef unsigned __int128 U128;

struct Wide {
    quint64 w[4] = {0, 0, 0, 0};
    static Wide product(U128 a, U128 b) {
        Wide r;
        const quint64 x[2] = {quint64(a), quint64(a >> 64)}, y[2] = {quint64(b), quint64(b >> 64)};
        for (int i = 0; i < 2; ++i) {
            U128 carry = 0;
            for (int j = 0; j < 2; ++j) {
                const U128 t = U128(x[i]) * y[j] + r.w[i + j] + carry;
                r.w[i + j] = quint64(t);
                carry = t >> 64;
            }
            r.w[i + 2] = quint64(carry);
        }
        return r;
    }
    bool less(const Wide& o) const {
        for (int i = 3; i >= 0; --i)
            if (w[i] != o.w[i])
                return w[i] < o.w[i];
        return false;
    }
    void sub(const Wide& o) {
        quint64 borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const quint64 a = w[i], b = o.w[i];
            w[i] = a - b - borrow;
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
        }
    }
    void shl1() {
        for (int i = 3; i > 0; --i)
            w[i] = (w[i] << 1) | (w[i - 1] >> 63);
        w[0] <<= 1;
    }
    void increment() {
        for (int i = 0; i < 4 && ++w[i] == 0; ++i) {
        }
    }
    int bits() const {
        for (int i = 3; i >= 0; --i)
            if (w[i])
                return i * 64 + 64 - __builtin_clzll(w[i]);
        return 0;
    }
    bool bit(int n) const { return (w[n / 64] >> (n % 64)) & 1; }
};

} // namespace

TDecimal TDecimal::timesRatio(const TDecimal& factor, const TDecimal& divisor, int decimals) const {
    if (divisor.m_units == 0)
        throw EConvertError(QStringLiteral("除数不能为0"));
    const bool negative = ((m_units < 0) != (factor.m_units < 0)) != (divisor.m_units < 0);
    const auto mag = [](Int v) { return U128(v < 0 ? -v : v); };
    // The value a*b/(c*10^kScale) in units rounded to 10^-decimals: a*b / (c * 10^drop), by
    // long division on 256 bits (the product of two units does not fit 128).
    const int drop = kScale - std::clamp(decimals, 0, kScale);
    const Wide n = Wide::product(mag(m_units), mag(factor.m_units));
    const Wide d = Wide::product(mag(divisor.m_units), U128(power10(drop)));
    Wide q, r;
    for (int i = n.bits() - 1; i >= 0; --i) {
        r.shl1();
        r.w[0] |= n.bit(i) ? 1 : 0;
        q.shl1();
        if (!r.less(d)) {
            r.sub(d);
            q.w[0] |= 1;
        }
    }
    // Half away from zero: twice the rest reaches the divisor.
    Wide twice = r;
    twice.shl1();
    if (!twice.less(d))
        q.increment();
    const U128 step = U128(power10(drop));
    const U128 whole = U128(q.w[1]) << 64 | q.w[0];
    if (q.w[2] || q.w[3] || whole >= U128(kLimit) / step)
        throw EConvertError(QStringLiteral("数值超出可计算的范围"));
    const Int units = Int(whole * step);
    TDecimal out;
    out.m_units = negative ? -units : units;
    return out;
}

TDecimal TDecimal::roundedTo(int decimals) const {
    TDecimal one;
    one.m_units = power10(kScale);
    return timesRatio(one, one, decimals);
}

QString TDecimal::toFixed(int decimals) const {
    QString text = roundedTo(decimals).toString();
    if (decimals <= 0)
        return text;
    int point = int(text.indexOf(QLatin1Char('.')));
    if (point < 0) {
        text += QLatin1Char('.');
        point = int(text.size()) - 1;
    }
    const int have = int(text.size()) - point - 1;
    return text + QString(decimals - have, QLatin1Char('0'));
}

qint64 TDecimal::wholeTimes(qint64 factor, const TDecimal& divisor) const {
    if (divisor.m_units <= 0 || m_units < 0 || factor < 0)
        throw EConvertError(QStringLiteral("数值超出可计算的范围"));
    __extension__ typedef unsigned __int128 U;
    const U a = U(m_units), b = U(divisor.m_units), f = U(factor);
    const U cap = U(std::numeric_limits<qint64>::max());
    const U q = a / b, r = a % b;
    if (q != 0 && q > cap / (f ? f : 1))
        return std::numeric_limits<qint64>::max();
    // floor(r * f / b) with r < b < 10^38: r * f may pass 2^128, so whole multiples of b are
    // taken out as the factor's bits are added.
    U part = 0, acc = 0;
    for (int bit = 62; bit >= 0; --bit) {
        part *= 2;
        acc *= 2;
        if (acc >= b) {
            acc -= b;
            ++part;
        }
        if ((f >> bit) & 1) {
            acc += r;
            if (acc >= b) {
                acc -= b;
                ++part;
            }
        }
    }
    const U total = q * f + part;
    return total > cap ? std::numeric_limits<qint64>::max() : qint64(total);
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
