/*
 * Holds the run's globals and its fixed date and time formats, plus the helpers every layer shares
 * for passwords, text and numbers. A password is scrambled into hex text: a seed byte first, then
 * each GBK byte is added to the previous output byte modulo 255 and XORed with the next key byte.
 * UnscrambleText undoes this pair by pair with the same key. The number formatters work on a
 * 15-significant-digit decimal text from decimalDigits, so rounding and placing the point happen
 * on decimal digits, not in binary arithmetic.
 */
#include "UPublic.h"

#include "GbkCodec.h"

#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

QString AppPath;
bool DbConnected = false;
QString LoginUserName;
QString CurrentProjectNo;
QString CurrentProjectName;

QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");
QString LongDateFormat = QStringLiteral("yyyy-MM-dd");
QString ShortTimeFormat = QStringLiteral("hh:mm:ss");
QString LongTimeFormat = QStringLiteral("hh:mm:ss");

// Sets the four formats back to their fixed values, whatever they were changed to; DateToText
// reads ShortDateFormat and TimeToText reads LongTimeFormat.
void ApplyRunFormats() {
    LongDateFormat = QStringLiteral("yyyy-MM-dd");
    ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    ShortTimeFormat = QStringLiteral("hh:mm:ss");
}

QString DateToText(const QDate& date) { return date.toString(ShortDateFormat); }

QString TimeToText(const QTime& time) { return time.toString(LongTimeFormat); }

// Clears the login and project globals only; the date and time formats are left as they are.
void ResetRunGlobals() {
    AppPath.clear();
    DbConnected = false;
    LoginUserName.clear();
    CurrentProjectNo.clear();
    CurrentProjectName.clear();
}

// ---- passwords ---------------------------------------------------------------------------

namespace {

const char* const kHexDigits = "0123456789ABCDEF";

void appendHex(QString& out, int value) {
    out.append(QLatin1Char(kHexDigits[(value >> 4) & 0xF]));
    out.append(QLatin1Char(kHexDigits[value & 0xF]));
}

// Reads the two hex digits at pos. toInt would also take a sign or a blank inside the piece, so
// those are refused explicitly. A pos at or past the end gives an empty piece, which is refused
// too.
int hexPair(const QString& text, qsizetype pos) {
    const QString piece = text.mid(pos, 2);
    bool ok = false;
    const int v = piece.toInt(&ok, 16);
    if (!ok || piece.isEmpty() || piece.startsWith(QLatin1Char('+')) ||
        piece.startsWith(QLatin1Char('-')) || piece.contains(QLatin1Char(' ')))
        throw EConvertError(QStringLiteral("“%1”不是有效的十六进制数值").arg(piece));
    return v;
}

// The key repeats from its first byte after its last one.
class KeyWalker {
public:
    explicit KeyWalker(const QByteArray& key) : m_key(key) {}
    // Cycles through the key bytes from the first: a two-byte key "AB" yields A, B, A, B. m_pos
    // counts the bytes used so far in the current round.
    int next() {
        m_pos = m_pos < m_key.size() ? m_pos + 1 : 1;
        return static_cast<unsigned char>(m_key.at(m_pos - 1));
    }

private:
    QByteArray m_key;
    qsizetype m_pos = 0;
};

} // namespace

QString ScrambleTextWithSeed(const QString& source, const QString& key, int seed) {
    const QByteArray bytes = gbk::encode(source);
    KeyWalker walker(gbk::encode(key));
    QString out;
    out.reserve(2 + 2 * bytes.size());
    // The seed is written as the first hex pair and also acts as the "previous" value for the
    // first byte. Example with seed 0x10, byte 0x41 and key byte 0x05: (0x10+0x41)%255 = 0x51, XOR
    // 0x05 = 0x54, giving "1054".
    int prev = seed & 0xFF;
    appendHex(out, prev);
    for (char c : bytes) {
        int v = (prev + static_cast<unsigned char>(c)) % 255;
        v ^= walker.next();
        appendHex(out, v);
        prev = v;
    }
    return out;
}

QString ScrambleText(const QString& source, const QString& key) {
    // A random seed makes the same password scramble to a different text on each call;
    // UnscrambleText reads the seed back from the first pair.
    return ScrambleTextWithSeed(source, key, int(QRandomGenerator::global()->bounded(256)));
}

QString UnscrambleText(const QString& scrambled, const QString& key) {
    // Below three characters there is no seed followed by a data pair; the message shows the text
    // where the first data pair would start.
    if (scrambled.size() < 3)
        throw EConvertError(
            QStringLiteral("“%1”不是有效的十六进制数值").arg(scrambled.mid(2, 2)));
    KeyWalker walker(gbk::encode(key));
    int prev = hexPair(scrambled, 0);
    QByteArray bytes;
    qsizetype i = 2; // zero-based position of the next pair
    do {
        const int c = hexPair(scrambled, i);
        const int t = c ^ walker.next();
        // Reverses the modulo-255 addition. For "1054" with key byte 0x05: t = 0x54^0x05 = 0x51,
        // which is above prev 0x10, so the byte is 0x41.
        const int b = t > prev ? t - prev : t + 255 - prev;
        bytes.append(static_cast<char>(b & 0xFF));
        // The next step subtracts the scrambled value, not the recovered byte, just as
        // ScrambleTextWithSeed chained on its output.
        prev = c;
        i += 2;
    } while (scrambled.size() > i + 1);
    return gbk::decode(bytes);
}

// Checks only the points: ".5" and "1.2.3" fail, while "12.5" and "" pass. Digits are not checked
// here.
bool CheckDecimalText(const QString& text) {
    if (text.startsWith(QLatin1Char('.')))
        return false;
    return text.count(QLatin1Char('.')) <= 1;
}

// ---- text --------------------------------------------------------------------------------

QString TrimText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Example: O'Brien becomes 'O''Brien'.
QString QuotedStr(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out.append(QLatin1Char('\''));
    for (QChar c : value) {
        if (c == QLatin1Char('\''))
            out.append(QLatin1Char('\''));
        out.append(c);
    }
    out.append(QLatin1Char('\''));
    return out;
}

// Example: 50% becomes '%50\%%' escape '\'. The escape clause is added only when something was
// escaped, so a plain text gives just '%text%'.
QString LikeContains(const QString& text) {
    static const QString specials = QStringLiteral("%_\\");
    bool escaped = false;
    QString pattern;
    pattern.reserve(text.size() + 2);
    for (QChar c : text) {
        if (specials.contains(c)) {
            pattern.append(QLatin1Char('\\'));
            escaped = true;
        }
        pattern.append(c);
    }
    QString out = QuotedStr(QLatin1Char('%') + pattern + QLatin1Char('%'));
    if (escaped)
        out += QStringLiteral(" escape '\\'");
    return out;
}

// ---- numbers -----------------------------------------------------------------------------

namespace {

// The value's 15 significant digits (trailing zeros removed) and its decimal exponent, so
// that value = 0.d1d2d3... * 10^exponent.
struct Digits {
    bool negative = false;
    QByteArray digits; // empty for zero
    int exponent = 0;
};

// The %.14e form has one digit before the point and 14 after, 15 significant digits in all.
// Example: 12.5 prints as 1.25000000000000e+01, which gives digits "125" and exponent 2, that is
// 0.125*10^2. Zero, infinities and NaN return empty digits.
Digits decimalDigits(double value) {
    Digits d;
    if (value == 0.0 || !std::isfinite(value))
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value); // -d.dddddddddddddde+XX
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    QByteArray digits;
    while (*p && *p != 'e') {
        if (*p != '.')
            digits.append(*p);
        ++p;
    }
    const int exp10 = std::atoi(p + 1);
    // Keeps at least one digit.
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    d.digits = digits;
    d.exponent = exp10 + 1;
    return d;
}

} // namespace

QString FormatGeneral(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const Digits d = decimalDigits(value);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QByteArray out;
    if (d.negative)
        out.append('-');
    // 0.00001 has exponent -4: the smallest magnitude still written plainly.
    if (d.exponent < -4 || d.exponent > 15) {
        out.append(d.digits.at(0));
        if (d.digits.size() > 1) {
            out.append('.');
            out.append(d.digits.mid(1));
        }
        out.append('E');
        // The scientific form puts one digit before the point, hence exponent-1. Example: 1e-6 has
        // digits "1" and exponent -5, so it is written "1E-6". 1e15 has exponent 16 and is written
        // "1E15".
        out.append(QByteArray::number(d.exponent - 1));
        return QString::fromLatin1(out);
    }
    // Examples: 0.3 (digits "3", exponent 0) becomes "0.3"; 1200 (digits "12", exponent 4) becomes
    // "12" with two zeros; 12.5 (exponent 2) splits into "12" and "5".
    if (d.exponent <= 0) {
        out.append("0.");
        out.append(QByteArray(-d.exponent, '0'));
        out.append(d.digits);
    } else if (d.digits.size() <= d.exponent) {
        out.append(d.digits);
        out.append(QByteArray(d.exponent - d.digits.size(), '0'));
    } else {
        out.append(d.digits.left(d.exponent));
        out.append('.');
        out.append(d.digits.mid(d.exponent));
    }
    return QString::fromLatin1(out);
}

QString FormatOneDecimal(double value) {
    if (!std::isfinite(value))
        return FormatGeneral(value);
    const Digits d = decimalDigits(value);
    if (d.digits.isEmpty())
        return QStringLiteral("0.0");
    // Lay the digits out as an integer count of tenths plus the first dropped digit.
    QByteArray tenths;         // digits up to and including the first decimal place
    int dropped = 0;           // the digit right after the first decimal place
    // keep is 0 or negative for values below 0.1, and then tenths starts empty.
    const int keep = d.exponent + 1; // digits before the cut
    for (int i = 0; i < keep; ++i)
        tenths.append(i < d.digits.size() ? d.digits.at(i) : '0');
    // Rounding looks only at this one digit. Example: 12.25 has digits "1225" and keep 3, so
    // tenths is "122" and dropped is 5, which rounds up to "123", written "12.3".
    if (keep >= 0 && keep < d.digits.size())
        dropped = d.digits.at(keep) - '0';
    if (tenths.isEmpty())
        tenths = "0";
    // Round half away from zero on the magnitude.
    if (dropped >= 5) {
        int i = tenths.size() - 1;
        while (i >= 0) {
            if (tenths[i] == '9') {
                tenths[i] = '0';
                --i;
            } else {
                tenths[i] = char(tenths[i] + 1);
                break;
            }
        }
        // A carry past the first digit adds a new leading digit: 9.96 gives tenths "99" and
        // dropped 6, which becomes "00" and then "100", written "10.0".
        if (i < 0)
            tenths.prepend('1');
    }
    // Values below one need a leading zero: 0.05 gives tenths "0", rounded to "1", padded to "01",
    // written "0.1".
    while (tenths.size() < 2)
        tenths.prepend('0');
    QByteArray out;
    // A negative value that rounds to zero, such as -0.004 giving "0.0", gets no minus sign.
    const bool allZero = tenths.count('0') == tenths.size();
    if (d.negative && !allZero)
        out.append('-');
    out.append(tenths.left(tenths.size() - 1));
    out.append('.');
    out.append(tenths.right(1));
    return QString::fromLatin1(out);
}

double ParseDecimal(const QString& text) {
    const QString t = TrimText(text);
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "inf" and "nan" read as numbers to Qt but would end up as text in a balance.
    if (!ok || t.isEmpty() || !std::isfinite(v))
        throw EConvertError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return v;
}

qint64 ParseIntDef(const QString& text, qint64 fallback) {
    bool ok = false;
    // Blanks around the number are allowed: " 42 " gives 42, while "4.2" or "" gives the fallback.
    const qint64 v = TrimText(text).toLongLong(&ok);
    return ok ? v : fallback;
}
