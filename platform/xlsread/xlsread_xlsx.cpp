// The first worksheet of an .xlsx workbook (Office Open XML: a zip of XML parts), read with
// libzip and libxml2's SAX parser: shared and inline strings, numbers, dates by their number
// format (as FreeXL gives them for .xls), formula results as stored. SAX, not a tree or Qt's
// stream reader: LibreOffice writes 14 MB of XML for 20,000 rows, which Qt's reader took 0.66 s
// of processor time for and libxml2 0.15 s.
#include "XlsReadSheet.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <zip.h>

namespace xlsread {
namespace {

// One part larger than this is refused: far beyond any catalogue, well inside the helper's
// memory limit together with the cells it yields.
constexpr zip_uint64_t kMaxPart = zip_uint64_t(256) << 20;
constexpr uint32_t kMaxRows = 1048576, kMaxColumns = 16384;

struct Refusal {
    ReadResult result;
};
[[noreturn]] void damaged() { throw Refusal{ReadResult::refused(StageOpen, -1)}; }

class Zip {
public:
    explicit Zip(const char* path) {
        int error = 0;
        m_zip = zip_open(path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip)
            throw Refusal{ReadResult::refused(StageOpen, error)};
    }
    ~Zip() {
        if (m_zip)
            zip_discard(m_zip);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(m_zip, name.c_str(), 0) >= 0; }

    // The whole part; a missing one is empty when optional, a refusal otherwise.
    std::string part(const std::string& name, bool optional = false) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, name.c_str(), 0, &st) != 0) {
            if (optional)
                return std::string();
            throw Refusal{ReadResult::refused(StageFirstSheet, zip_error_code_zip(zip_get_error(m_zip)))};
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw Refusal{ReadResult::refused(StagePassword)};
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPart)
            throw Refusal{ReadResult::refused(StageTooLarge)};
        zip_file_t* file = zip_fopen(m_zip, name.c_str(), 0);
        if (!file)
            throw Refusal{ReadResult::refused(StageOpen, zip_error_code_zip(zip_get_error(m_zip)))};
        std::string bytes;
        bytes.reserve(size_t((st.valid & ZIP_STAT_SIZE) ? st.size : 0));
        char chunk[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
            if (got < 0) { // inflate or checksum failure: a damaged part
                const int code = zip_error_code_zip(zip_file_get_error(file));
                zip_fclose(file);
                throw Refusal{ReadResult::refused(StageOpen, code)};
            }
            if (got == 0)
                break;
            // The size in the directory may lie; what is inflated counts.
            if (zip_uint64_t(bytes.size()) + zip_uint64_t(got) > kMaxPart) {
                zip_fclose(file);
                throw Refusal{ReadResult::refused(StageTooLarge)};
            }
            bytes.append(chunk, size_t(got));
        }
        zip_fclose(file);
        return bytes;
    }

private:
    zip_t* m_zip = nullptr;
};

// ---- SAX --------------------------------------------------------------------------------

// An element's attributes as libxml2 hands them over: localname, prefix, URI, value, end.
struct Attributes {
    int count;
    const xmlChar** a;
    std::string value(const char* name) const {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(reinterpret_cast<const char*>(a[5 * i]), name) == 0)
                return std::string(reinterpret_cast<const char*>(a[5 * i + 3]),
                                   reinterpret_cast<const char*>(a[5 * i + 4]));
        return std::string();
    }
    // The r:id of a sheet: "id" in the relationships namespace.
    std::string relationshipId() const {
        for (int i = 0; i < count; ++i) {
            const char* uri = reinterpret_cast<const char*>(a[5 * i + 2]);
            if (std::strcmp(reinterpret_cast<const char*>(a[5 * i]), "id") == 0 && uri &&
                std::strstr(uri, "relationships"))
                return std::string(reinterpret_cast<const char*>(a[5 * i + 3]),
                                   reinterpret_cast<const char*>(a[5 * i + 4]));
        }
        return std::string();
    }
};

// What a part's reader does with the parse. A failure inside a callback is kept and the
// parse stopped: no exception may cross libxml2's C frames.
class Handler {
public:
    virtual ~Handler() = default;
    virtual void start(const char* name, const Attributes& attributes) = 0;
    virtual void end(const char* name) = 0;
    virtual void text(const char*, int) {}
    std::optional<Refusal> failure;
};

void refuseDoctype(void* ctx) {
    auto* c = static_cast<xmlParserCtxtPtr>(ctx);
    auto* h = static_cast<Handler*>(c->_private);
    if (!h->failure)
        h->failure = Refusal{ReadResult::refused(StageDoctype)};
    xmlStopParser(c);
}

void parse(const std::string& xml, Handler& handler) {
    if (xml.empty())
        return;
    if (xml.size() > size_t(INT32_MAX))
        throw Refusal{ReadResult::refused(StageTooLarge)};
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), int(xml.size()));
    if (!ctxt)
        damaged();
    // No network, no external entities; the rest of the handler stays empty.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*,
                            int, const xmlChar**, int count, int, const xmlChar** attributes) {
        auto* c = static_cast<xmlParserCtxtPtr>(ctx);
        auto* h = static_cast<Handler*>(c->_private);
        try {
            h->start(reinterpret_cast<const char*>(localname), Attributes{count, attributes});
        } catch (const Refusal& r) {
            h->failure = r;
            xmlStopParser(c);
        }
    };
    sax.endElementNs = [](void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
        auto* c = static_cast<xmlParserCtxtPtr>(ctx);
        auto* h = static_cast<Handler*>(c->_private);
        try {
            h->end(reinterpret_cast<const char*>(localname));
        } catch (const Refusal& r) {
            h->failure = r;
            xmlStopParser(c);
        }
    };
    sax.characters = [](void* ctx, const xmlChar* ch, int len) {
        auto* c = static_cast<xmlParserCtxtPtr>(ctx);
        static_cast<Handler*>(c->_private)->text(reinterpret_cast<const char*>(ch), len);
    };
    sax.cdataBlock = sax.characters;
    // No part of a workbook needs a DTD; its entities are how a few kilobytes expand to
    // gigabytes of cell text. A declaration refuses the part before anything is expanded.
    sax.internalSubset = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        refuseDoctype(ctx);
    };
    sax.externalSubset = sax.internalSubset;
    sax.entityDecl = [](void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*,
                        xmlChar*) { refuseDoctype(ctx); };
    xmlFree(ctxt->sax);
    ctxt->sax = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (!ctxt->sax) {
        xmlFreeParserCtxt(ctxt);
        damaged();
    }
    *ctxt->sax = sax;
    ctxt->_private = &handler;
    ctxt->userData = ctxt; // callbacks get the context, and through it the handler
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (handler.failure)
        throw *handler.failure;
    if (!wellFormed)
        damaged();
}

// ---- parts ------------------------------------------------------------------------------

std::string folderOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}
std::string resolve(const std::string& folder, const std::string& target) {
    const std::string whole = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= whole.size()) {
        size_t to = whole.find('/', from);
        if (to == std::string::npos)
            to = whole.size();
        const std::string piece = whole.substr(from, to - from);
        if (piece == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!piece.empty() && piece != ".") {
            out.push_back(piece);
        }
        from = to + 1;
    }
    std::string joined;
    for (const std::string& p : out)
        joined += (joined.empty() ? "" : "/") + p;
    return joined;
}
std::string relsOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + file + ".rels";
}
bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

struct Relationship {
    std::string type, target;
};
std::map<std::string, Relationship> relationships(const Zip& zip, const std::string& part) {
    struct : Handler {
        std::string folder;
        std::map<std::string, Relationship> out;
        void start(const char* name, const Attributes& a) override {
            if (std::strcmp(name, "Relationship") != 0 || a.value("TargetMode") == "External")
                return;
            out[a.value("Id")] = {a.value("Type"), resolve(folder, a.value("Target"))};
        }
        void end(const char*) override {}
    } h;
    h.folder = folderOf(part);
    parse(zip.part(relsOf(part), true), h);
    return h.out;
}

// The text of string items (<si> of the shared strings, <is> of a cell): their <t> runs,
// without phonetic guides (<rPh>).
struct StringItem {
    bool inside = false, inText = false;
    int phonetic = 0;
    std::string text;
    size_t characters = 0;
    // An item is one <t>, or runs (<r>) of one <t> each: a second plain <t>, or one beside
    // runs, is a part changed after it was written (readers disagree on which text counts).
    bool plain = false, runs = false, inRun = false;
    void begin() {
        inside = true, inText = false, phonetic = 0, text.clear(), characters = 0;
        plain = runs = inRun = false;
    }
    void start(const char* name) {
        if (std::strcmp(name, "rPh") == 0)
            ++phonetic;
        if (std::strcmp(name, "r") == 0 && phonetic == 0) {
            if (plain || inRun)
                damaged();
            runs = inRun = true;
        }
        inText = std::strcmp(name, "t") == 0 && phonetic == 0;
        if (inText && !inRun) {
            if (plain || runs)
                damaged();
            plain = true;
        }
    }
    void end(const char* name) {
        if (std::strcmp(name, "rPh") == 0)
            --phonetic;
        if (std::strcmp(name, "r") == 0 && phonetic == 0)
            inRun = false;
        inText = false;
    }
    void add(const char* ch, int len) {
        if (inside && inText)
            appendCapped(text, ch, size_t(len), characters);
    }
};

std::vector<std::string> sharedStrings(const Zip& zip, const std::string& part) {
    struct : Handler {
        std::vector<std::string> out;
        StringItem item;
        void start(const char* name, const Attributes&) override {
            if (std::strcmp(name, "si") == 0)
                item.begin();
            else if (item.inside)
                item.start(name);
        }
        void end(const char* name) override {
            if (std::strcmp(name, "si") == 0) {
                out.push_back(std::move(item.text));
                item.inside = false;
            } else if (item.inside) {
                item.end(name);
            }
        }
        void text(const char* ch, int len) override { item.add(ch, len); }
    } h;
    if (!part.empty())
        parse(zip.part(part, true), h);
    return std::move(h.out);
}

// What a number format shows: a date, a time, both, or a plain number.
DateKind formatKind(int id, const std::string& code) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return DateKind::Time;
    if (id == 22)
        return DateKind::DateTime;
    // Letters outside quotes, escapes and brackets ([Red], [$-804]); [h] [mm] [ss] are times.
    bool date = false, time = false, month = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = char(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == '"') {
            i = code.find('"', i + 1);
            if (i == std::string::npos)
                break;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t end = code.find(']', i);
            const char first = i + 1 < code.size() ? char(std::tolower(static_cast<unsigned char>(code[i + 1]))) : 0;
            if (first == 'h' || first == 'm' || first == 's')
                time = true;
            if (end == std::string::npos)
                break;
            i = end;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == 'm') {
            month = true;
        } else if (c == ';') {
            break; // the first section decides
        }
    }
    if (month && !time)
        date = true;
    return date && time ? DateKind::DateTime : date ? DateKind::Date : time ? DateKind::Time
                                                                            : DateKind::None;
}

// The date kind of each cell style (<cellXfs>), by its number format.
std::vector<DateKind> styleKinds(const Zip& zip, const std::string& part) {
    struct : Handler {
        std::map<int, std::string> codes;
        std::vector<DateKind> out;
        bool inCellXfs = false;
        void start(const char* name, const Attributes& a) override {
            if (std::strcmp(name, "numFmt") == 0) {
                codes[std::atoi(a.value("numFmtId").c_str())] = a.value("formatCode");
            } else if (std::strcmp(name, "cellXfs") == 0) {
                inCellXfs = true;
            } else if (inCellXfs && std::strcmp(name, "xf") == 0) {
                const int id = std::atoi(a.value("numFmtId").c_str());
                const auto code = codes.find(id);
                out.push_back(formatKind(id, code == codes.end() ? std::string() : code->second));
            }
        }
        void end(const char* name) override {
            if (std::strcmp(name, "cellXfs") == 0)
                inCellXfs = false;
        }
    } h;
    if (!part.empty())
        parse(zip.part(part, true), h);
    return std::move(h.out);
}

// "AB12" -> column 28, row 12 (1-based); false when it is no cell reference.
bool parseReference(const std::string& ref, uint32_t& row, uint32_t& column) {
    size_t i = 0;
    uint64_t c = 0, r = 0;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
        c = c * 26 + uint64_t(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(ref[i])))
            return false;
        r = r * 10 + uint64_t(ref[i] - '0');
        if (r > kMaxRows)
            return false;
    }
    if (c == 0 || r == 0)
        return false;
    row = uint32_t(r);
    column = uint32_t(c);
    return true;
}

bool parseNumber(const std::string& text, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    if (b == e)
        return false;
    const std::string trimmed = text.substr(b, e - b);
    char* end = nullptr;
    value = std::strtod(trimmed.c_str(), &end); // the C locale: the helper never changes it
    return end == trimmed.c_str() + trimmed.size() && std::isfinite(value);
}

// ISO 8601 text of a "d" cell, as the date texts of the other cells.
std::string isoDateText(const std::string& text) {
    const size_t t = text.find('T');
    if (t == std::string::npos)
        return text.substr(0, 10);
    const std::string date = text.substr(0, t), time = text.substr(t + 1, 8);
    if (date.rfind("1899-12-3", 0) == 0)
        return time;
    return time == "00:00:00" ? date : date + ' ' + time;
}

class SheetReader : public Handler {
public:
    SheetReader(const std::vector<std::string>& strings, const std::vector<DateKind>& styles,
                bool from1904, SheetCells& sheet)
        : m_strings(strings), m_styles(styles), m_from1904(from1904), m_sheet(sheet) {}

    void start(const char* name, const Attributes& a) override {
        if (m_inCell) {
            // One value per cell: a second <v> or <is> is a part cut and joined.
            if (std::strcmp(name, "v") == 0) {
                if (m_hasValue)
                    damaged();
                m_inValue = m_hasValue = true;
            } else if (std::strcmp(name, "is") == 0) {
                if (m_hasInline)
                    damaged();
                m_inline.begin();
                m_hasInline = true;
            } else if (m_inline.inside) {
                m_inline.start(name);
            }
            return;
        }
        if (std::strcmp(name, "dimension") == 0) {
            // The used range the writer declared: a cell outside it, like a row out of order
            // or a cell in another row's element, is a file changed after it was written.
            const std::string ref = a.value("ref");
            const size_t colon = ref.find(':');
            uint32_t row = 0, column = 0;
            if (parseReference(colon == std::string::npos ? ref : ref.substr(colon + 1), row,
                               column)) {
                m_lastRow = row;
                m_lastColumn = column;
            }
        } else if (std::strcmp(name, "row") == 0) {
            const std::string r = a.value("r");
            uint32_t number = m_row + 1;
            if (!r.empty()) {
                char* end = nullptr;
                const unsigned long v = std::strtoul(r.c_str(), &end, 10);
                if (*end || v == 0 || v > kMaxRows || v <= m_row)
                    damaged();
                number = uint32_t(v);
            }
            m_row = number;
            m_rowElement = number;
            m_nextColumn = 1;
        } else if (std::strcmp(name, "c") == 0) {
            m_cellRow = m_row;
            m_column = m_nextColumn;
            const std::string ref = a.value("r");
            if (!ref.empty() && !parseReference(ref, m_cellRow, m_column))
                damaged();
            if (m_cellRow == 0 || m_column > kMaxColumns)
                damaged();
            // (Cells of one row in any order stay allowed: a later one at a place wins.)
            if ((m_rowElement != 0 && m_cellRow != m_rowElement) ||
                (m_lastRow != 0 && (m_cellRow > m_lastRow || m_column > m_lastColumn)))
                damaged();
            m_row = m_cellRow;
            m_nextColumn = m_column + 1;
            m_type = a.value("t");
            m_style = std::atoi(a.value("s").c_str());
            m_value.clear();
            m_valueCharacters = 0;
            m_hasInline = m_hasValue = false;
            m_inCell = true;
        }
    }
    void end(const char* name) override {
        if (!m_inCell)
            return;
        if (std::strcmp(name, "c") == 0) {
            m_inCell = false;
            cell();
        } else if (std::strcmp(name, "v") == 0) {
            m_inValue = false;
        } else if (std::strcmp(name, "is") == 0) {
            m_inline.inside = false;
        } else if (m_inline.inside) {
            m_inline.end(name);
        }
    }
    void text(const char* ch, int len) override {
        if (m_inValue)
            appendCapped(m_value, ch, size_t(len), m_valueCharacters);
        else if (m_inline.inside)
            m_inline.add(ch, len);
    }

private:
    void cell() {
        const uint32_t r0 = m_cellRow - 1, c0 = m_column - 1;
        if (m_hasInline && m_type != "inlineStr")
            damaged(); // an inline string in a cell of another kind: a changed attribute
        if (m_type == "s") {
            char* end = nullptr;
            const unsigned long index = std::strtoul(m_value.c_str(), &end, 10);
            if (m_value.empty() || *end || index >= m_strings.size())
                damaged();
            m_sheet.addText(r0, c0, m_strings[index]);
        } else if (m_type == "inlineStr") {
            m_sheet.addText(r0, c0, m_hasInline ? m_inline.text : m_value);
        } else if (m_type == "str" || m_type == "e") {
            m_sheet.addText(r0, c0, m_value);
        } else if (m_type == "d") {
            m_sheet.addText(r0, c0, isoDateText(m_value));
        } else if (m_type == "b") {
            if (!m_value.empty())
                m_sheet.addInt(r0, c0, m_value == "1" ? 1 : 0);
        } else if (!m_value.empty()) {
            double number = 0;
            if (!parseNumber(m_value, number))
                damaged();
            const DateKind kind = m_style >= 0 && size_t(m_style) < m_styles.size()
                                      ? m_styles[size_t(m_style)]
                                      : DateKind::None;
            if (kind == DateKind::None)
                m_sheet.addNumber(r0, c0, number);
            else
                m_sheet.addText(r0, c0, DayNumberText(number, kind, m_from1904));
        }
    }

    const std::vector<std::string>& m_strings;
    const std::vector<DateKind>& m_styles;
    const bool m_from1904;
    SheetCells& m_sheet;
    uint32_t m_row = 0, m_nextColumn = 1, m_cellRow = 0, m_column = 0;
    bool m_inCell = false, m_inValue = false, m_hasInline = false;
    std::string m_type, m_value;
    size_t m_valueCharacters = 0;
    uint32_t m_lastRow = 0, m_lastColumn = 0; // of <dimension>; 0 without one
    uint32_t m_rowElement = 0;                // r of the enclosing <row>; 0 without one
    bool m_hasValue = false;
    int m_style = 0;
    StringItem m_inline;
};

} // namespace

ReadResult ReadXlsx(const char* path, SheetCells& sheet) {
    try {
        Zip zip(path);
        // The workbook part, named by the package's own relationships.
        std::string workbook = "xl/workbook.xml";
        for (const auto& [id, r] : relationships(zip, std::string()))
            if (endsWith(r.type, "/officeDocument"))
                workbook = r.target;
        if (!zip.has(workbook))
            return ReadResult::refused(StageNotWorkbook);
        const auto rels = relationships(zip, workbook);

        struct : Handler {
            std::string firstSheetId;
            bool from1904 = false;
            void start(const char* name, const Attributes& a) override {
                if (std::strcmp(name, "workbookPr") == 0) {
                    const std::string v = a.value("date1904");
                    from1904 = v == "1" || v == "true";
                } else if (std::strcmp(name, "sheet") == 0 && firstSheetId.empty()) {
                    firstSheetId = a.relationshipId();
                }
            }
            void end(const char*) override {}
        } book;
        parse(zip.part(workbook), book);
        const auto first = rels.find(book.firstSheetId);
        if (book.firstSheetId.empty() || first == rels.end())
            return ReadResult::refused(StageNoSheet);
        std::string stringsPart, stylesPart;
        for (const auto& [id, r] : rels) {
            if (endsWith(r.type, "/sharedStrings"))
                stringsPart = r.target;
            else if (endsWith(r.type, "/styles"))
                stylesPart = r.target;
        }
        const std::vector<std::string> strings = sharedStrings(zip, stringsPart);
        const std::vector<DateKind> styles = styleKinds(zip, stylesPart);
        SheetReader reader(strings, styles, book.from1904, sheet);
        parse(zip.part(first->second.target), reader);
        return ReadResult::read();
    } catch (const Refusal& refusal) {
        return refusal.result;
    }
}

} // namespace xlsread
