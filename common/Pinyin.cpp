#include "Pinyin.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

namespace Pinyin {
namespace {

// Extra readings of characters that have more than one, toneless, "v" standing for ü. ICU
// gives one reading per character (长 zhang, 行 xing, 重 zhong, 调 diao, 模 mo); a storekeeper
// types the one the word uses (长度 changdu, 银行 yinhang, 重庆 chongqing, 模板 muban). Only
// characters met in names of materials, tools, places and people: each entry widens what a
// search finds, so the list stays short.
struct ExtraReadings {
    char32_t character;
    const char* readings; // separated by blanks
};
constexpr ExtraReadings kExtraReadings[] = {
    {U'长', "chang zhang"}, {U'行', "xing hang"},     {U'重', "zhong chong"},
    {U'调', "tiao diao"},   {U'还', "hai huan"},      {U'乐', "le yue"},
    {U'角', "jiao jue"},    {U'的', "de di"},         {U'和', "he huo hu"},
    {U'曾', "zeng ceng"},   {U'藏', "cang zang"},     {U'省', "sheng xing"},
    {U'降', "jiang xiang"}, {U'弹', "dan tan"},       {U'传', "chuan zhuan"},
    {U'卡', "ka qia"},      {U'厦', "sha xia"},       {U'单', "dan shan"},
    {U'会', "hui kuai"},    {U'系', "xi ji"},         {U'朝', "chao zhao"},
    {U'折', "zhe she"},     {U'薄', "bao bo"},        {U'刨', "pao bao"},
    {U'削', "xiao xue"},    {U'给', "gei ji"},        {U'数', "shu shuo"},
    {U'模', "mo mu"},       {U'石', "shi dan"},       {U'盛', "sheng cheng"},
    {U'扎', "za zha"},      {U'大', "da dai"},        {U'地', "di de"},
    {U'都', "du dou"},      {U'差', "cha chai"},      {U'称', "cheng chen"},
    {U'校', "xiao jiao"},   {U'露', "lu lou"},        {U'泊', "bo po"},
    {U'便', "bian pian"},   {U'着', "zhe zhao zhuo"}, {U'了', "le liao"},
    {U'解', "jie xie"},     {U'参', "can shen"},      {U'柏', "bai bo"},
    {U'塞', "sai se"},      {U'车', "che ju"},        {U'率', "lv shuai"},
    {U'沈', "shen chen"},   {U'查', "cha zha"},       {U'圈', "quan juan"},
    {U'色', "se shai"},     {U'剥', "bo bao"},        {U'提', "ti di"},
    {U'没', "mei mo"},      {U'壳', "ke qiao"},       {U'血', "xue xie"},
    {U'铅', "qian yan"},    {U'轧', "ya zha"},        {U'夹', "jia ga"},
    {U'合', "he ge"},       {U'扒', "ba pa"},         {U'奇', "qi ji"},
    {U'区', "qu ou"},       {U'宿', "su xiu"},        {U'屏', "ping bing"},
    {U'种', "zhong chong"}, {U'覃', "qin tan"},       {U'仇', "chou qiu"},
};

// One character's pinyin: its whole readings and the distinct first letters of them.
struct CharPinyin {
    std::vector<std::string> readings;
    std::string initials;
};

// A name as kept: its bytes, its pinyin by the first reading of each character (whole and
// initials) side by side in one arena, and the index of its characters in `choices` when
// some character has another reading (-1 otherwise), for the slower search over every choice.
// Flat arrays rather than a node per name: a search over a large catalogue looks up every
// name, and scattered nodes made it wait on memory more than it computed.
struct NameEntry {
    std::size_t hash;
    uint32_t name, nameLength;
    uint32_t whole, wholeLength;
    uint32_t initials, initialsLength;
    int32_t choices;
};

void addReading(CharPinyin& c, const std::string& reading) {
    if (reading.empty() || std::find(c.readings.begin(), c.readings.end(), reading) != c.readings.end())
        return;
    c.readings.push_back(reading);
    if (c.initials.find(reading.front()) == std::string::npos)
        c.initials.push_back(reading.front());
}

// ü is written u by most and v by pinyin keyboards: both count.
void addWithUmlaut(CharPinyin& c, const std::string& withV) {
    std::string withU = withV;
    std::replace(withU.begin(), withU.end(), 'v', 'u');
    addReading(c, withU);
    if (withU != withV)
        addReading(c, withV);
}

class Index {
public:
    bool matches(std::string_view name, std::string_view query, bool prefixOnly) {
        std::lock_guard lock(m_mutex);
        const std::size_t hash = std::hash<std::string_view>{}(name);
        std::size_t slot = find(name, hash);
        if (!m_slots[slot]) {
            // A catalogue far beyond any real one would otherwise keep every name ever seen.
            if (m_entries.size() >= kMaxNames || m_arena.size() > kMaxArena)
                clearNames();
            if ((m_entries.size() + 1) * 2 > m_slots.size())
                grow();
            slot = find(name, hash);
            m_slots[slot] = uint32_t(m_entries.size() + 1);
            m_entries.push_back(build(name, hash));
        }
        return contains(m_entries[m_slots[slot] - 1], query, prefixOnly);
    }

    QStringList readings(char32_t c) {
        std::lock_guard lock(m_mutex);
        QStringList out;
        for (const std::string& r : charPinyin(c).readings)
            out.append(QString::fromStdString(r));
        return out;
    }

    std::size_t size() {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        clearNames();
    }

private:
    static constexpr std::size_t kMaxNames = 2'000'000;
    static constexpr std::size_t kMaxArena = std::size_t(1) << 30; // offsets stay 32-bit

    std::string_view text(uint32_t offset, uint32_t length) const {
        return std::string_view(m_arena.data() + offset, length);
    }

    // The slot holding the name, or the empty slot where it belongs (open addressing).
    std::size_t find(std::string_view name, std::size_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t at = m_slots[i];
            if (!at)
                return i;
            const NameEntry& e = m_entries[at - 1];
            if (e.hash == hash && text(e.name, e.nameLength) == name)
                return i;
        }
    }

    void grow() {
        std::vector<uint32_t> table(m_slots.size() * 2, 0);
        const std::size_t mask = table.size() - 1;
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            std::size_t i = m_entries[k].hash & mask;
            while (table[i])
                i = (i + 1) & mask;
            table[i] = uint32_t(k + 1);
        }
        m_slots.swap(table);
    }

    void clearNames() {
        m_slots.assign(kInitialSlots, 0);
        m_entries.clear();
        m_arena.clear();
        m_choices.clear();
    }

    const CharPinyin& charPinyin(char32_t c) {
        auto it = m_chars.find(c);
        if (it != m_chars.end())
            return it->second;
        CharPinyin p;
        for (const std::string& r : transliterate(c))
            addWithUmlaut(p, r);
        for (const ExtraReadings& e : kExtraReadings) {
            if (e.character != c)
                continue;
            std::string all = e.readings;
            std::size_t start = 0;
            while (start < all.size()) {
                const std::size_t end = std::min(all.find(' ', start), all.size());
                addWithUmlaut(p, all.substr(start, end - start));
                start = end + 1;
            }
        }
        return m_chars.emplace(c, std::move(p)).first->second;
    }

    // ICU's reading of one character in lower case without tone marks; ü comes back as "v".
    // Blanks have none. A character ICU leaves alone (a sign, a Greek letter) reads as
    // itself in lower case, so it still matches itself.
    std::vector<std::string> transliterate(char32_t c) {
        if (u_isUWhiteSpace(UChar32(c)))
            return {};
        if (!m_translit && !m_translitFailed) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            m_translit.reset(icu::Transliterator::createInstance(
                "Fullwidth-Halfwidth; Han-Latin; Lower; NFD", UTRANS_FORWARD, parseError, status));
            if (U_FAILURE(status))
                m_translit.reset();
            m_translitFailed = !m_translit;
        }
        icu::UnicodeString text{UChar32(c)};
        if (m_translit)
            m_translit->transliterate(text);
        std::string out;
        for (int32_t i = 0; i < text.length();) {
            const UChar32 ch = text.char32At(i);
            i += U16_LENGTH(ch);
            if (ch == 0x0308 && !out.empty() && out.back() == 'u') {
                out.back() = 'v';
                continue;
            }
            if (u_getCombiningClass(ch) != 0 || u_isUWhiteSpace(ch))
                continue;
            icu::UnicodeString(ch).toUTF8String(out);
        }
        if (out.empty())
            return {};
        return {out};
    }

    NameEntry build(std::string_view name, std::size_t hash) {
        std::string whole, initials;
        std::vector<const CharPinyin*> chars;
        bool several = false;
        const icu::UnicodeString unicode =
            icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
        for (int32_t i = 0; i < unicode.length();) {
            const UChar32 ch = unicode.char32At(i);
            i += U16_LENGTH(ch);
            const CharPinyin& c = charPinyin(char32_t(ch));
            if (c.readings.empty())
                continue;
            whole += c.readings.front();
            initials += c.initials.front();
            several = several || c.readings.size() > 1;
            chars.push_back(&c);
        }
        NameEntry e{hash, 0, uint32_t(name.size()), 0, uint32_t(whole.size()), 0,
                    uint32_t(initials.size()), -1};
        e.name = uint32_t(m_arena.size());
        m_arena.append(name);
        e.whole = uint32_t(m_arena.size());
        m_arena.append(whole);
        e.initials = uint32_t(m_arena.size());
        m_arena.append(initials);
        if (several) {
            e.choices = int32_t(m_choices.size());
            m_choices.push_back(std::move(chars));
        }
        return e;
    }

    // Whether some choice of one reading per character makes a text containing the query.
    // The states are how much of the query the text so far ends with.
    static bool containsByChoice(const std::vector<const CharPinyin*>& chars, std::string_view q,
                                 bool initialsOnly, bool prefixOnly) {
        std::vector<char> active(q.size() + 1, 0), next(q.size() + 1, 0);
        // Matches reading r from its offset `from` against the query from `state`: true when
        // the query ends inside r; otherwise marks the state after r when all of r fitted.
        const auto step = [&](std::string_view r, std::size_t from, std::size_t state) {
            std::size_t k = from;
            while (k < r.size() && state < q.size() && r[k] == q[state]) {
                ++k;
                ++state;
            }
            if (state == q.size())
                return true;
            if (k == r.size())
                next[state] = 1;
            return false;
        };
        for (std::size_t at = 0; at < chars.size(); ++at) {
            const CharPinyin* c = chars[at];
            std::fill(next.begin(), next.end(), 0);
            // A match may start at any character, a prefix only at the first.
            if (!prefixOnly || at == 0)
                active[0] = 1;
            const auto tryReading = [&](std::string_view r) {
                for (std::size_t s = 0; s < q.size(); ++s)
                    if (active[s] && step(r, 0, s))
                        return true;
                // ...or inside a reading ("uini" in shuini).
                for (std::size_t from = 1; !prefixOnly && from < r.size(); ++from)
                    if (step(r, from, 0))
                        return true;
                return false;
            };
            if (initialsOnly) {
                for (char letter : c->initials)
                    if (tryReading(std::string_view(&letter, 1)))
                        return true;
            } else {
                for (const std::string& r : c->readings)
                    if (tryReading(r))
                        return true;
            }
            active.swap(next);
        }
        return false;
    }

    bool contains(const NameEntry& e, std::string_view q, bool prefixOnly) const {
        if (q.empty())
            return true;
        if (e.choices < 0) {
            const std::string_view initials = text(e.initials, e.initialsLength);
            const std::string_view whole = text(e.whole, e.wholeLength);
            if (prefixOnly)
                return initials.starts_with(q) || whole.starts_with(q);
            return initials.find(q) != std::string_view::npos || whole.find(q) != std::string_view::npos;
        }
        const auto& chars = m_choices[std::size_t(e.choices)];
        return containsByChoice(chars, q, true, prefixOnly) ||
               containsByChoice(chars, q, false, prefixOnly);
    }

    static constexpr std::size_t kInitialSlots = 1024; // a power of two

    std::mutex m_mutex;
    // Node-based: the names keep pointers to their characters' entries.
    std::unordered_map<char32_t, CharPinyin> m_chars;
    std::vector<uint32_t> m_slots = std::vector<uint32_t>(kInitialSlots, 0); // entry + 1; 0 empty
    std::vector<NameEntry> m_entries;
    std::string m_arena;
    std::vector<std::vector<const CharPinyin*>> m_choices;
    std::unique_ptr<icu::Transliterator> m_translit;
    bool m_translitFailed = false;
};

Index& index() {
    static Index instance;
    return instance;
}

bool isPinyinText(std::string_view text) {
    bool letter = false;
    for (char c : text) {
        const bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!isLetter && !(c >= '0' && c <= '9'))
            return false;
        letter = letter || isLetter;
    }
    return letter;
}

} // namespace

bool IsPinyinQuery(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return isPinyinText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::string LowerQuery(std::string_view query) {
    if (!isPinyinText(query))
        return {};
    std::string out(query);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool MatchesUtf8(std::string_view name, std::string_view loweredQuery, bool prefixOnly) {
    return index().matches(name, loweredQuery, prefixOnly);
}

namespace {

bool matchesText(const QString& name, const QString& query, bool prefixOnly) {
    const QByteArray q = query.toUtf8();
    const std::string lowered = LowerQuery(std::string_view(q.constData(), std::size_t(q.size())));
    if (lowered.empty())
        return false;
    const QByteArray n = name.toUtf8();
    return MatchesUtf8(std::string_view(n.constData(), std::size_t(n.size())), lowered, prefixOnly);
}

} // namespace

bool Matches(const QString& name, const QString& query) { return matchesText(name, query, false); }

bool StartsWith(const QString& name, const QString& query) { return matchesText(name, query, true); }

QStringList Readings(char32_t character) { return index().readings(character); }

namespace {

// Sorts by ICU's Chinese collation; `numeric` compares digit runs by value (Φ6 before Φ10).
void sortCollated(QStringList& items, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    if (U_FAILURE(status) || !collator)
        return; // the order the list came in
    if (numeric)
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    // One key per text, so the sort never collates a text twice.
    std::vector<std::string> keys(std::size_t(items.size()));
    std::vector<uint8_t> buffer(256);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const icu::UnicodeString s(reinterpret_cast<const UChar*>(items[i].utf16()),
                                   int32_t(items[i].size()));
        int32_t n = collator->getSortKey(s, buffer.data(), int32_t(buffer.size()));
        if (n > int32_t(buffer.size())) {
            buffer.resize(std::size_t(n));
            n = collator->getSortKey(s, buffer.data(), int32_t(buffer.size()));
        }
        keys[std::size_t(i)].assign(reinterpret_cast<const char*>(buffer.data()), std::size_t(n));
    }
    std::vector<qsizetype> order(std::size_t(items.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
    QStringList sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.append(items[i]);
    items = std::move(sorted);
}

// Whether one reading per character (or its first letter, with `initials`) spells exactly q.
bool spellsExactly(const std::vector<QStringList>& chars, const QString& q, bool initials) {
    std::vector<char> at(std::size_t(q.size()) + 1, 0), next(at.size(), 0);
    at[0] = 1;
    for (const QStringList& readings : chars) {
        std::fill(next.begin(), next.end(), 0);
        for (qsizetype s = 0; s < q.size(); ++s) {
            if (!at[std::size_t(s)])
                continue;
            for (const QString& r : readings) {
                const QString piece = initials ? r.left(1) : r;
                if (QStringView(q).mid(s).startsWith(piece))
                    next[std::size_t(s + piece.size())] = 1;
            }
        }
        at.swap(next);
    }
    return at.back() != 0;
}

} // namespace

void SortByPinyin(QStringList& items) { sortCollated(items, false); }

void SortNaturally(QStringList& items) { sortCollated(items, true); }

int MatchRank(const QString& name, const QString& text) {
    const QString q = text.trimmed().toLower();
    if (q.isEmpty())
        return 2;
    if (name.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
        return 0;
    if (!IsPinyinQuery(q))
        return name.startsWith(text.trimmed(), Qt::CaseInsensitive) ? 1 : 2;
    std::vector<QStringList> chars;
    for (char32_t c : name.toUcs4()) {
        QStringList readings = Readings(c);
        if (!readings.isEmpty())
            chars.push_back(std::move(readings));
    }
    if (spellsExactly(chars, q, true) || spellsExactly(chars, q, false))
        return 0;
    return StartsWith(name, q) ? 1 : 2;
}

void SortBySearch(QStringList& names, const QString& text) {
    SortByPinyin(names);
    std::vector<int> ranks;
    ranks.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        ranks.push_back(MatchRank(name, text));
    QStringList ranked;
    ranked.reserve(names.size());
    for (int rank = 0; rank <= 2; ++rank)
        for (qsizetype i = 0; i < names.size(); ++i)
            if (ranks[std::size_t(i)] == rank)
                ranked.append(names[i]);
    names = std::move(ranked);
}

std::size_t CachedNames() { return index().size(); }

void ClearCache() { index().clear(); }

} // namespace Pinyin
