#pragma once
// Pinyin for item names: a search text of Latin letters finds names whose pinyin initials
// ("sn") or whole pinyin ("shuini") contain it, and name lists sort in pinyin order.
//
// Readings come from ICU's Han-Latin transliteration, one character at a time (kept per
// character, so a catalogue of many names asks ICU only about its few thousand distinct
// characters), plus a short list of extra readings for characters that have several
// (长 chang/zhang, 行 xing/hang, 重 zhong/chong...): ICU gives one reading per character.
// A name's pinyin is made once and kept in memory, keyed by the name.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string_view>

namespace Pinyin {

// True when the text is worth a pinyin search: ASCII letters and digits only, at least one
// letter. Chinese texts, blanks and signs keep the plain substring search alone.
bool IsPinyinQuery(const QString& text);

// Whether the name's pinyin initials or whole pinyin contain the query, in any case and by
// any reading of each character. Latin letters and digits in the name stand for
// themselves; blanks are ignored; ü may be typed as u or v. False for a query that is not a
// pinyin query.
bool Matches(const QString& name, const QString& query);
// Whether the name's pinyin initials or whole pinyin begin with the query (the drop-downs
// jump by typed initials).
bool StartsWith(const QString& name, const QString& query);
// The same on UTF-8 bytes, as the database hands them over; the query is already known to
// be ASCII letters and digits in lower case (see LowerQuery).
bool MatchesUtf8(std::string_view name, std::string_view loweredQuery, bool prefixOnly = false);
// The query in lower case, or "" when it is no pinyin query.
std::string LowerQuery(std::string_view query);

// The toneless readings of one character, ICU's first ("zhang" then "chang" for 长).
QStringList Readings(char32_t character);

// Sorts texts by ICU's Chinese collation (pinyin order); equal texts keep their order.
void SortByPinyin(QStringList& items);
// The same with digit runs compared by value: models read Φ6, Φ8, Φ10, not Φ10, Φ6, Φ8.
void SortNaturally(QStringList& items);

// How well a name answers a search text: 0 the whole name (its full pinyin or its initials,
// by any reading, or the text itself), 1 its initials or pinyin begin with the text (or the
// name with a Chinese text), 2 anything else.
int MatchRank(const QString& name, const QString& text);
// Names found by a search, best answers first (by MatchRank), pinyin order within each rank:
// "sn" lists 水泥 before 袋装水泥.
void SortBySearch(QStringList& names, const QString& text);

// The names whose pinyin is kept, and forgetting them (tests, benchmarks).
std::size_t CachedNames();
void ClearCache();

} // namespace Pinyin
