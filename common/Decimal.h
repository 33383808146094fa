#pragma once
// Quantities are decimals typed by people: they are added and compared exactly, as whole
// multiples of 10^-18, never as binary fractions (0.1 + 0.2 must be 0.3, and 12.54 must be
// more than 12.5 however small the excess).
#include <QString>
#include <compare>

// Wide enough for 20 integer and 18 decimal digits; the extension keyword keeps -Wpedantic quiet.
__extension__ typedef __int128 TDecimalUnits;

class TDecimal {
public:
    static constexpr int kScale = 18;            // digits after the point that are kept
    static constexpr int kStoredDigits = 15;     // what a REAL column keeps exactly

    TDecimal() = default;

    // A typed quantity: optional sign, digits with at most one point, or an exponent form
    // as the engine writes numbers (1E-6). Throws EConvertError for anything else, for
    // more decimals than kScale and for magnitudes beyond the range kept.
    static TDecimal parse(const QString& text);
    // A value as stored or shown (a REAL read back in its 15-digit form, old artefacts such
    // as -0.0399999999999991 included): like parse, but digits beyond kScale are rounded.
    static TDecimal parseStored(const QString& text);
    // The same on the engine's UTF-8 text of a value (no QString on the way); false when it
    // is no number.
    static bool parseStored(const char* text, size_t size, TDecimal& out);
    // The nearest decimal of a double's 15-significant-digit form.
    static TDecimal fromDouble(double value);

    // Shortest exact form: "12.46", "0.3", "-5", "0".
    QString toString() const;
    double toDouble() const;
    // The double a REAL column keeps of this value: its 15-significant-digit form, read as the
    // engine reads that text (correctly rounded), without making the text.
    double storedDouble() const;
    // Digits from the first non-zero digit to the last one (0 for zero): 12.46 -> 4.
    int significantDigits() const;
    // Rounded half to even to at most `digits` significant digits.
    TDecimal roundedToSignificant(int digits) const;

    // Divided by a whole number (> 0), rounded half to even to `decimals` digits after the
    // point: an average per day as shown.
    TDecimal dividedBy(qint64 divisor, int decimals = kScale) const;
    // floor(this * factor / divisor) for this >= 0, factor >= 0 and divisor > 0, exactly and
    // without overflow (days of stock at a use of `divisor` per `factor` days); capped at the
    // largest qint64.
    qint64 wholeTimes(qint64 factor, const TDecimal& divisor) const;
    // this * factor / divisor (divisor not zero), exactly, rounded half away from zero to
    // `decimals` digits after the point: a quantity at an average (amount / quantity) to the 分.
    // Throws EConvertError when the result leaves the range kept.
    TDecimal timesRatio(const TDecimal& factor, const TDecimal& divisor, int decimals) const;
    // Rounded half away from zero to `decimals` digits after the point.
    TDecimal roundedTo(int decimals) const;
    // Fixed to `decimals` digits after the point, as amounts are shown: "12.50", "-0.03".
    QString toFixed(int decimals) const;

    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }
    TDecimal abs() const { return m_units < 0 ? -*this : *this; }

    // Throws EConvertError when the result leaves the range kept.
    TDecimal operator+(const TDecimal& o) const;
    TDecimal operator-(const TDecimal& o) const;
    TDecimal operator-() const;
    TDecimal& operator+=(const TDecimal& o) { return *this = *this + o; }
    TDecimal& operator-=(const TDecimal& o) { return *this = *this - o; }
    bool operator==(const TDecimal& o) const { return m_units == o.m_units; }
    std::strong_ordering operator<=>(const TDecimal& o) const { return m_units <=> o.m_units; }

private:
    // 0 on success, else 1 (no number), 2 (too many decimals), 3 (out of range).
    static int read(const char* text, size_t size, bool roundExtra, TDecimal& out);
    static TDecimal read(const QString& text, bool roundExtra);
    TDecimalUnits m_units = 0; // value * 10^kScale
};

// True when every character is a digit 0-9 or a point: what the quantity box may hold.
bool OnlyDigitsAndPoints(const QString& text);

// A quantity typed into an editor: a positive number of at most kStoredDigits significant
// digits (what the database keeps exactly). Empty when acceptable, else why not.
QString QuantityProblem(const QString& text);
