// The first worksheet of an .xlsx workbook (Office Open XML: a zip of XML parts), read with
// libzip and Qt's XML stream reader: shared and inline strings, numbers, dates by their
// number format (as FreeXL gives them for .xls), formula results as stored.
#include "XlsReadSheet.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdlib>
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

    bool has(const QString& name) const {
        return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
    }

    // The whole part; a missing one is empty when optional, a refusal otherwise.
    QByteArray part(const QString& name, bool optional = false) const {
        const QByteArray utf8 = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, utf8.constData(), 0, &st) != 0) {
            if (optional)
                return QByteArray();
            throw Refusal{ReadResult::refused(StageFirstSheet, zip_error_code_zip(zip_get_error(m_zip)))};
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw Refusal{ReadResult::refused(StagePassword)};
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPart)
            throw Refusal{ReadResult::refused(StageTooLarge)};
        zip_file_t* file = zip_fopen(m_zip, utf8.constData(), 0);
        if (!file)
            throw Refusal{ReadResult::refused(StageOpen, zip_error_code_zip(zip_get_error(m_zip)))};
        QByteArray bytes;
        bytes.reserve(qsizetype((st.valid & ZIP_STAT_SIZE) ? st.size : 0));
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
            bytes.append(chunk, qsizetype(got));
        }
        zip_fclose(file);
        return bytes;
    }

private:
    zip_t* m_zip = nullptr;
};

// A malformed part is a damaged workbook.
void check(const QXmlStreamReader& xml) {
    if (xml.hasError())
        throw Refusal{ReadResult::refused(StageOpen, -1)};
}

bool isRelationshipId(const QXmlStreamAttribute& a) {
    return a.name() == QLatin1String("id") && a.namespaceUri().endsWith(QLatin1String("relationships"));
}

// Folder of a part ("xl/workbook.xml" -> "xl/") and a target resolved against it.
QString folderOf(const QString& part) { return part.left(part.lastIndexOf(QLatin1Char('/')) + 1); }
QString resolve(const QString& folder, const QString& target) {
    QStringList parts = (target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target)
                            .split(QLatin1Char('/'));
    QStringList out;
    for (const QString& p : parts) {
        if (p == QLatin1String(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            out << p;
    }
    return out.join(QLatin1Char('/'));
}
QString relsOf(const QString& part) {
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(part.lastIndexOf(QLatin1Char('/')) + 1) +
           QStringLiteral(".rels");
}

// Relationship id -> (type, resolved target) of a part's relationships.
struct Relationship {
    QString type, target;
};
QHash<QString, Relationship> relationships(const Zip& zip, const QString& part) {
    QHash<QString, Relationship> out;
    QXmlStreamReader xml(zip.part(relsOf(part), true));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            out.insert(a.value(QLatin1String("Id")).toString(),
                       {a.value(QLatin1String("Type")).toString(),
                        resolve(folderOf(part), a.value(QLatin1String("Target")).toString())});
        }
    }
    check(xml);
    return out;
}

// The text of a string item (<si> or <is>): its <t> runs, without phonetic guides (<rPh>).
// Called at the item's start element; returns at its end.
std::string stringItem(QXmlStreamReader& xml) {
    QString text;
    int phonetic = 0;
    bool inText = false;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            inText = xml.name() == QLatin1String("t") && phonetic == 0;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            inText = false;
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    check(xml);
    return text.toStdString();
}

std::vector<std::string> sharedStrings(const Zip& zip, const QString& part) {
    std::vector<std::string> out;
    if (part.isEmpty())
        return out;
    QXmlStreamReader xml(zip.part(part, true));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            out.push_back(stringItem(xml));
    check(xml);
    return out;
}

// What a number format shows: a date, a time, both, or a plain number.
DateKind formatKind(int id, const QString& code) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return DateKind::Time;
    if (id == 22)
        return DateKind::DateTime;
    if (code.isEmpty())
        return DateKind::None;
    // Letters outside quotes, escapes and brackets ([Red], [$-804]); [h] [mm] [ss] are times.
    bool date = false, time = false, month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == QLatin1Char('"')) {
            i = code.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                break;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            if (!inside.isEmpty() && (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') ||
                                      inside.at(0) == QLatin1Char('s')))
                time = true;
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        } else if (c == QLatin1Char(';')) {
            break; // the first section decides
        }
    }
    if (month && !time)
        date = true;
    return date && time ? DateKind::DateTime : date ? DateKind::Date : time ? DateKind::Time
                                                                            : DateKind::None;
}

// The date kind of each cell style (<cellXfs>), by its number format.
std::vector<DateKind> styleKinds(const Zip& zip, const QString& part) {
    std::vector<DateKind> out;
    if (part.isEmpty())
        return out;
    QXmlStreamReader xml(zip.part(part, true));
    QHash<int, QString> codes;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt"))
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                             a.value(QLatin1String("formatCode")).toString());
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                out.push_back(formatKind(id, codes.value(id)));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    check(xml);
    return out;
}

// "AB12" -> column 27, row 12 (1-based); false when it is no cell reference.
bool parseReference(QStringView ref, uint32_t& row, uint32_t& column) {
    qsizetype i = 0;
    uint64_t c = 0, r = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i)
        c = c * 26 + uint64_t(ref.at(i).toUpper().unicode() - 'A' + 1);
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref.at(i).isDigit())
            return false;
        r = r * 10 + uint64_t(ref.at(i).unicode() - '0');
        if (r > kMaxRows)
            return false;
    }
    if (c == 0 || c > kMaxColumns || r == 0)
        return false;
    row = uint32_t(r);
    column = uint32_t(c);
    return true;
}

bool parseNumber(const QString& text, double& value) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty())
        return false;
    char* end = nullptr;
    value = std::strtod(bytes.constData(), &end); // the C locale: the helper never changes it
    return end == bytes.constData() + bytes.size() && std::isfinite(value);
}

// ISO 8601 text of a "d" cell, as the date texts of the other cells.
std::string isoDateText(const QString& text) {
    QString t = text.trimmed();
    const qsizetype tpos = t.indexOf(QLatin1Char('T'));
    if (tpos < 0)
        return t.left(10).toStdString();
    const QString date = t.left(tpos), time = t.mid(tpos + 1, 8);
    if (date.startsWith(QLatin1String("1899-12-3")))
        return time.toStdString();
    return time == QLatin1String("00:00:00") ? date.toStdString()
                                            : (date + QLatin1Char(' ') + time).toStdString();
}

void readSheet(const Zip& zip, const QString& part, const std::vector<std::string>& strings,
               const std::vector<DateKind>& styles, bool from1904, SheetCells& sheet) {
    QXmlStreamReader xml(zip.part(part));
    uint32_t row = 0, nextColumn = 1;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            const auto r = xml.attributes().value(QLatin1String("r"));
            bool ok = false;
            const uint32_t number = r.isEmpty() ? row + 1 : r.toUInt(&ok);
            if ((!r.isEmpty() && !ok) || number == 0 || number > kMaxRows)
                throw Refusal{ReadResult::refused(StageOpen, -1)};
            row = number;
            nextColumn = 1;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const auto a = xml.attributes();
        uint32_t cellRow = row, column = nextColumn;
        const auto ref = a.value(QLatin1String("r"));
        if (!ref.isEmpty() && !parseReference(ref, cellRow, column))
            throw Refusal{ReadResult::refused(StageOpen, -1)};
        if (cellRow == 0 || column > kMaxColumns)
            throw Refusal{ReadResult::refused(StageOpen, -1)};
        row = cellRow;
        nextColumn = column + 1;
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        // The cell's value: <v> (or the inline string of <is>); a formula's <f> is skipped.
        QString value;
        std::string inlineText;
        bool hasInline = false;
        for (int depth = 1; depth > 0 && !xml.atEnd();) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("is")) {
                    inlineText = stringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        check(xml);
        const uint32_t r0 = cellRow - 1, c0 = column - 1;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const uint index = value.trimmed().toUInt(&ok);
            if (!ok || index >= strings.size())
                throw Refusal{ReadResult::refused(StageOpen, -1)};
            sheet.addText(r0, c0, strings[index]);
        } else if (type == QLatin1String("inlineStr")) {
            sheet.addText(r0, c0, hasInline ? inlineText : value.toStdString());
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            sheet.addText(r0, c0, value.toStdString());
        } else if (type == QLatin1String("d")) {
            sheet.addText(r0, c0, isoDateText(value));
        } else if (type == QLatin1String("b")) {
            if (!value.isEmpty())
                sheet.addInt(r0, c0, value.trimmed() == QLatin1String("1") ? 1 : 0);
        } else if (!value.isEmpty()) {
            double number = 0;
            if (!parseNumber(value, number))
                throw Refusal{ReadResult::refused(StageOpen, -1)};
            const DateKind kind =
                style >= 0 && size_t(style) < styles.size() ? styles[size_t(style)] : DateKind::None;
            if (kind == DateKind::None)
                sheet.addNumber(r0, c0, number);
            else
                sheet.addText(r0, c0, DayNumberText(number, kind, from1904));
        }
    }
    check(xml);
}

} // namespace

ReadResult ReadXlsx(const char* path, SheetCells& sheet) {
    try {
        Zip zip(path);
        // The workbook part, named by the package's own relationships.
        QString workbook = QStringLiteral("xl/workbook.xml");
        for (const Relationship& r : relationships(zip, QString()))
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbook = r.target;
        if (!zip.has(workbook))
            return ReadResult::refused(StageNotWorkbook);
        const auto rels = relationships(zip, workbook);

        QString firstSheetId;
        bool from1904 = false;
        {
            QXmlStreamReader xml(zip.part(workbook));
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const auto a = xml.attributes();
                if (xml.name() == QLatin1String("workbookPr")) {
                    const auto v = a.value(QLatin1String("date1904"));
                    from1904 = v == QLatin1String("1") || v == QLatin1String("true");
                } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
                    for (const auto& attribute : a)
                        if (isRelationshipId(attribute))
                            firstSheetId = attribute.value().toString();
                }
            }
            check(xml);
        }
        if (firstSheetId.isEmpty() || !rels.contains(firstSheetId))
            return ReadResult::refused(StageNoSheet);
        QString stringsPart, stylesPart;
        for (const Relationship& r : rels) {
            if (r.type.endsWith(QLatin1String("/sharedStrings")))
                stringsPart = r.target;
            else if (r.type.endsWith(QLatin1String("/styles")))
                stylesPart = r.target;
        }
        const std::vector<std::string> strings = sharedStrings(zip, stringsPart);
        const std::vector<DateKind> styles = styleKinds(zip, stylesPart);
        readSheet(zip, rels.value(firstSheetId).target, strings, styles, from1904, sheet);
        return ReadResult::read();
    } catch (const Refusal& refusal) {
        return refusal.result;
    }
}

} // namespace xlsread
