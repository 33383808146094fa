#pragma once
// Run globals and the small routines every layer shares: password scrambling, the decimal
// text check, trimming, the number text forms and the one quoting helper for statements.
#include <QDate>
#include <QString>
#include <QTime>
#include <stdexcept>

// Base of every error the program raises itself; carries the user-facing text.
class TAppError : public std::runtime_error {
public:
    explicit TAppError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// A text that cannot be read as the number it should hold.
class EConvertError : public TAppError {
public:
    using TAppError::TAppError;
};

// ---- run globals -------------------------------------------------------------------------
extern QString AppPath;            // folder of the executable, with a trailing separator
extern bool DbConnected;           // the database opened at start-up
extern QString LoginUserName;      // user of the login
extern QString CurrentProjectNo;   // contract number of the current project
extern QString CurrentProjectName; // its project name

void ResetRunGlobals();

// ---- date and time formats ---------------------------------------------------------------
// Fixed at every login for the whole run, whatever the user's regional settings; every date
// or time the program turns into text goes through these.
extern QString ShortDateFormat; // "yyyy-MM-dd"
extern QString LongDateFormat;  // "yyyy-MM-dd"
extern QString ShortTimeFormat; // "hh:mm:ss"
extern QString LongTimeFormat;  // "hh:mm:ss"
void ApplyRunFormats();
QString DateToText(const QDate& date);
QString TimeToText(const QTime& time);

// ---- passwords ---------------------------------------------------------------------------
inline const QString kPasswordKey = QStringLiteral("Mbtr&*-*QWE502728");

QString ScrambleText(const QString& source, const QString& key);
// Deterministic variant, for callers that need a known seed (0..255).
QString ScrambleTextWithSeed(const QString& source, const QString& key, int seed);
// Throws EConvertError for a text that is not a scrambled text.
QString UnscrambleText(const QString& scrambled, const QString& key);

bool CheckDecimalText(const QString& text);

// ---- text --------------------------------------------------------------------------------
// Removes leading and trailing blanks and control characters (everything up to U+0020).
QString TrimText(const QString& text);
// "Empty" in every input check: nothing left after TrimText.
inline bool IsBlankText(const QString& text) { return TrimText(text).isEmpty(); }

// Wraps a value in single quotes and doubles every quote inside, so no value can change the
// meaning of the statement it is placed in.
QString QuotedStr(const QString& value);

// The quoted pattern of a substring search, "'%text%'". A "%", "_" or backslash in the text is
// matched as itself (escaped, with an escape clause after the pattern), not as a wildcard.
QString LikeContains(const QString& text);

// ---- numbers -----------------------------------------------------------------------------
// Shortest decimal text with at most 15 significant digits; scientific notation for
// magnitudes below 0.00001 or with more than 15 integer digits (12, 12.5, 0.3, 1E-6).
QString FormatGeneral(double value);
// Rounded to one decimal place, halves away from zero on the 15-digit decimal text (12.0).
QString FormatOneDecimal(double value);
// Decimal text with "." as the point; throws EConvertError when it is not a number.
double ParseDecimal(const QString& text);
// Integer text; returns fallback when the text is not an integer.
qint64 ParseIntDef(const QString& text, qint64 fallback);
