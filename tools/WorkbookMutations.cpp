/*
 * Produces damaged copies of .xls and .xlsx workbooks that depend only on the source bytes, the
 * stem and the seed. Each copy gets its own Random, seeded from the caller's seed and the copy's
 * index, and one mutation. `mutate` finds its targets by scanning the raw bytes for the BIFF
 * records after the first BIFF8 BOF, or for the workbook stream's directory entry. When it finds
 * nothing it flips random bytes instead. `StringRecordLengths` adds fixed length edits without any
 * randomness. For .xlsx, the zip is unpacked in memory, one XML part is damaged and the archive is
 * rebuilt, so the zip itself stays valid.
 */
#include "WorkbookMutations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <zip.h>

namespace {

// std::mt19937's sequence is fixed by the standard; the distributions are not, so ranges are
// taken by remainder.
class Random {
public:
    // The 32-bit seed alone fixes every value drawn later, so equal seeds give equal copies.
    explicit Random(quint32 seed) : m_engine(seed) {}
    // Returns the engine's raw 32-bit output; `below` and `between` build on it.
    quint32 next() { return quint32(m_engine()); }
    // 0 <= value < bound (bound > 0)
    quint32 below(quint32 bound) { return next() % bound; }
    // Draws once when the range is non-empty: between(8, 20) gives 8 + next() % 12, which lies in
    // 8..19. An empty or inverted range returns low without drawing, so between(8, 8) gives 8 and
    // the later draws come one step earlier than they would otherwise.
    qsizetype between(qsizetype low, qsizetype high) { // low <= value < high
        return high <= low ? low : low + qsizetype(below(quint32(high - low)));
    }

private:
    // Owned per instance: each copy builds its own Random, so copies share no generator state.
    std::mt19937 m_engine;
};

// Searches for BIFF data and directory names start at this offset, so bytes inside the OLE2 header
// are never taken for a match.
constexpr qsizetype kOle2Header = 512;

// Yields 0 unless all four bytes lie inside b. Callers can therefore pass offsets computed from
// damaged data without reading outside the array.
quint32 readU32(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    if (at >= 0 && at + 4 <= b.size())
        std::memcpy(&v, b.constData() + at, 4);
    return v;
}
// Same as readU32 for two bytes; out-of-range offsets give 0.
quint16 readU16(const QByteArray& b, qsizetype at) {
    quint16 v = 0;
    if (at >= 0 && at + 2 <= b.size())
        std::memcpy(&v, b.constData() + at, 2);
    return v;
}
// Writes the low byte first: value 0x1234 with width 2 sets b[at] to 0x34 and b[at+1] to 0x12.
// Bytes past the end are silently dropped, so a field at the end of a truncated copy is only
// partly written.
void writeLe(QByteArray& b, qsizetype at, quint32 value, int width) {
    for (int i = 0; i < width && at + i < b.size(); ++i)
        b[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Values that tend to break length and index arithmetic.
quint32 interesting(Random& r, quint32 current) {
    // Fixed boundary values plus three built from the current value. These wrap in 32 bits:
    // current 0 gives current - 1 = 0xFFFFFFFF.
    const quint32 choices[] = {0,           1,           0xFFFFFFFFu, 0xFFFFFFFEu,
                               0xFFFFFFFDu, 0x7FFFFFFFu, 0x80000000u, current + 1,
                               current - 1, current * 2, 0xFFFFu,     0x10000u};
    // Draws from 13 slots: the 12 listed values and one more slot that yields a fully random
    // 32-bit value, so each outcome has a 1 in 13 chance.
    const quint32 pick = r.below(sizeof choices / sizeof choices[0] + 1);
    return pick < sizeof choices / sizeof choices[0] ? choices[pick] : r.next();
}

// `type` is the record type and `width` is the count's size in bytes (1 or 2). `count` is measured
// from the start of the record's data, past the 4-byte header.
struct StringField {
    quint16 type;
    qsizetype count; // where the character count sits in the record
    int width;
};
// Records that hold a string: HEADER, FOOTER, FONT, FORMAT, BOUNDSHEET, SST, STYLE, WRITEACCESS.
constexpr StringField fields[] = {{0x0014, 0, 2}, {0x0015, 0, 2}, {0x0031, 14, 1},
                                  {0x041E, 2, 2}, {0x0085, 6, 1}, {0x00FC, 8, 2},
                                  {0x0293, 4, 2}, {0x005C, 0, 2}};

// One record as found in the raw bytes. `length` is the 16-bit value from the header and does not
// include the 4 header bytes.
struct Record {
    qsizetype offset; // of the 4-byte header
    quint16 type;
    quint16 length;
};

// The BIFF records from the first BIFF8 BOF on, as far as they lie in one run of bytes (the
// workbook stream of a small file is stored in consecutive sectors).
std::vector<Record> biffRecords(const QByteArray& b) {
    std::vector<Record> records;
    // Only the first match after the OLE2 header is used; without one, no records are returned and
    // callers fall back to plain byte flips.
    const qsizetype bof = b.indexOf(QByteArray::fromHex("0908100000060500"), kOle2Header);
    if (bof < 0)
        return records;
    qsizetype pos = bof;
    // Each record is a 2-byte type, a 2-byte length, then length bytes. A record at pos 600 with
    // length 10 puts the next one at 614.
    while (pos + 4 <= b.size()) {
        const quint16 type = readU16(b, pos), length = readU16(b, pos + 2);
        // The walk stops at an all-zero header, at a type above 0x1000, or at a record that would
        // run past the array. Nothing after that point is listed.
        if ((type == 0 && length == 0) || type > 0x1000 || pos + 4 + length > b.size())
            break;
        records.push_back({pos, type, length});
        pos += 4 + length;
    }
    return records;
}

// The directory entry of the workbook stream ("Workbook" or "Book" in UTF-16).
qsizetype workbookEntry(const QByteArray& b) {
    // "Workbook" is tried first; "Book" only when no acceptable "Workbook" hit exists.
    for (const char* name : {"Workbook", "Book"}) {
        QByteArray utf16;
        // Builds the name as UTF-16LE by following each ASCII byte with a zero byte, plus a
        // two-byte zero terminator.
        for (const char* c = name; *c; ++c)
            utf16.append(*c).append('\0');
        utf16.append('\0').append('\0');
        const qsizetype at = b.indexOf(utf16, kOle2Header);
        // OLE2 directory entries are 128 bytes long and sit in 512-byte sectors, so a real entry
        // name begins at a multiple of 128. A hit anywhere else is ignored.
        if (at >= 0 && at % 128 == 0)
            return at;
    }
    return -1;
}

// Makes 1 to 8 flips. Each one XORs a byte in [from, to) with a value from 1 to 255, so the byte
// changes. If the same byte is picked twice, the second flip can partly or fully undo the first.
QString flipBytes(QByteArray& b, Random& r, qsizetype from, qsizetype to) {
    const int flips = 1 + int(r.below(8));
    for (int i = 0; i < flips; ++i) {
        const qsizetype at = r.between(from, to);
        b[at] = char(quint8(b[at]) ^ quint8(1 + r.below(255)));
    }
    return QStringLiteral("flip");
}

// `kind` selects the damage. The returned word goes into the copy's file name; the fallbacks
// return "flip" so the name shows what was actually done.
QString mutate(QByteArray& b, Random& r, int kind) {
    const qsizetype size = b.size();
    switch (kind) {
    case 0: // anywhere after the signature
        return flipBytes(b, r, 8, size);
    case 1: { // inside the workbook's records
        const auto records = biffRecords(b);
        if (records.empty())
            return flipBytes(b, r, 8, size);
        const Record& first = records.front();
        const Record& last = records.back();
        // The range runs from the first record's header to the end of the last record's data, so
        // headers and data both take flips.
        flipBytes(b, r, first.offset, last.offset + 4 + last.length);
        return QStringLiteral("bifflip");
    }
    case 2: { // cut off: at a sector boundary or anywhere
        // Half the time the cut lands on a multiple of 512, from 512 up to size / 512 - 1 sectors;
        // a 4096-byte file is cut at 512..3584. Files under 1024 bytes always cut at 512.
        // Otherwise the cut lands anywhere from 8 to size - 1.
        const qsizetype at = r.below(2) ? qsizetype(512) * r.between(1, size / 512)
                                        : r.between(8, size);
        b.truncate(at);
        return QStringLiteral("cut");
    }
    case 3: { // junk inserted
        // Inserts 1 to 699 random bytes at an offset from 8 to size - 1, which shifts everything
        // after it.
        QByteArray junk(r.between(1, 700), '\0');
        for (char& c : junk)
            c = char(r.below(256));
        b.insert(r.between(8, size), junk);
        return QStringLiteral("junk");
    }
    case 4: { // a field of the OLE2 header
        struct Field {
            qsizetype at;
            int width;
        };
        // Offsets into the 512-byte OLE2 header, each paired with the number of bytes written
        // there.
        static const Field fields[] = {{0x18, 2}, {0x1A, 2}, {0x1E, 2}, {0x20, 2}, {0x2C, 4},
                                       {0x30, 4}, {0x38, 4}, {0x3C, 4}, {0x40, 4}, {0x44, 4},
                                       {0x48, 4}, {0x4C, 4}, {0x50, 4}, {0x54, 4}};
        const Field& f = fields[r.below(sizeof fields / sizeof fields[0])];
        // The current value is read first so `interesting` can offer current ± 1 and current * 2.
        const quint32 current = f.width == 2 ? readU16(b, f.at) : readU32(b, f.at);
        writeLe(b, f.at, interesting(r, current), f.width);
        return QStringLiteral("olehead");
    }
    case 5: { // the workbook stream's directory entry: start sector, size, type, siblings
        const qsizetype entry = workbookEntry(b);
        if (entry < 0)
            return flipBytes(b, r, kOle2Header, size);
        static const qsizetype fields[] = {0x40, 0x44, 0x48, 0x4C, 0x74, 0x78};
        const qsizetype at = entry + fields[r.below(sizeof fields / sizeof fields[0])];
        // Only the field at offset 0x40 is treated as two bytes wide; the others take four.
        const int width = at == entry + 0x40 ? 2 : 4;
        writeLe(b, at, interesting(r, width == 2 ? readU16(b, at) : readU32(b, at)), width);
        return QStringLiteral("olecdir");
    }
    case 6: { // a BIFF record's length
        const auto records = biffRecords(b);
        if (records.empty())
            return flipBytes(b, r, 8, size);
        // Any listed record can be chosen, the BOF included.
        const Record& rec = records[r.below(quint32(records.size()))];
        // Only the low 16 bits survive: the choice 0x10000 is written as length 0, and 0xFFFFFFFF
        // as 0xFFFF.
        writeLe(b, rec.offset + 2, interesting(r, rec.length), 2);
        return QStringLiteral("bifflen");
    }
    case 7: { // the length of a record holding a string, or the string's own count, a little
        // A kind of record first, so the many FONT and FORMAT records do not crowd out the rest.
        const StringField& f = fields[r.below(sizeof fields / sizeof fields[0])];
        // Keeps only records of the chosen type whose data is long enough to hold the count field.
        std::vector<Record> targets;
        for (const Record& rec : biffRecords(b))
            if (rec.type == f.type && rec.length >= f.count + f.width)
                targets.push_back(rec);
        if (targets.empty())
            return flipBytes(b, r, 8, size);
        const Record& rec = targets[r.below(quint32(targets.size()))];
        // below(7) - 3 spans -3..3. A zero is replaced by 1 where it is used, so +1 is twice as
        // likely as any other step.
        const int delta = int(r.below(7)) - 3; // -3..3, never 0
        if (r.below(2)) {
            // The header's length is written in 16 bits, so the sum wraps there.
            writeLe(b, rec.offset + 2, quint32(rec.length + (delta ? delta : 1)), 2);
        } else {
            // The data starts 4 bytes after the record's offset, and the count sits `f.count`
            // bytes into it.
            const qsizetype at = rec.offset + 4 + f.count;
            const quint32 current = f.width == 1 ? quint8(b[at]) : readU16(b, at);
            // Two times in three the count moves by the small step; otherwise it takes an
            // `interesting` value, truncated to the field's width.
            writeLe(b, at, r.below(3) ? current + quint32(delta ? delta : 1) : interesting(r, current),
                    f.width);
        }
        return QStringLiteral("biffstr");
    }
    default: { // a count, index or offset inside a record the reader relies on
        const auto records = biffRecords(b);
        std::vector<Record> targets;
        for (const Record& rec : records)
            if (rec.type == 0x00FC || rec.type == 0x0200 || rec.type == 0x0208 ||
                rec.type == 0x00FD || rec.type == 0x0085 || rec.type == 0x003C)
                targets.push_back(rec);
        if (targets.empty())
            return flipBytes(b, r, 8, size);
        const Record& rec = targets[r.below(quint32(targets.size()))];
        // A record with under two data bytes has no room for a field, so the copy gets plain byte
        // flips instead.
        if (rec.length < 2)
            return flipBytes(b, r, 8, size);
        // A 4-byte field is used half the time, but only when the record has at least 4 data
        // bytes.
        const int width = rec.length >= 4 && r.below(2) ? 4 : 2;
        // The start is chosen so the field stays inside the record's data: a length of 10 with
        // width 4 allows offsets 0..6.
        const qsizetype at = rec.offset + 4 + r.between(0, rec.length - width + 1);
        writeLe(b, at, interesting(r, width == 2 ? readU16(b, at) : readU32(b, at)), width);
        return QStringLiteral("biffield");
    }
    }
}

// Each copy's kind, in turn.
constexpr int kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

} // namespace

// Copy i always gets kind i % 9, so nine copies cover every kind once. Only the draws inside each
// kind come from the seed.
std::vector<MutatedWorkbook> MutateWorkbook(const QByteArray& source, const QString& stem,
                                            quint32 seed, int count) {
    std::vector<MutatedWorkbook> out;
    for (int i = 0; i < count; ++i) {
        // One generator per copy, so a copy does not change when the count does.
        Random r(seed * 7919u + quint32(i));
        // Each copy starts again from the untouched source, so damage never accumulates.
        QByteArray bytes = source;
        const QString kind = mutate(bytes, r, kKinds[i % std::size(kKinds)]);
        // The index is zero-padded to three digits: stem "a", copy 7, kind "cut" gives
        // "a-007-cut.xls". Indices from 1000 up simply widen.
        out.push_back({QStringLiteral("%1-%2-%3.xls").arg(stem).arg(i, 3, 10, QLatin1Char('0')).arg(kind),
                       bytes});
    }
    return out;
}

// No randomness is used. For each of the eight string-holding types present, it makes six copies
// of the source, one per delta, for at most 48 copies.
std::vector<MutatedWorkbook> StringRecordLengths(const QByteArray& source, const QString& stem) {
    std::vector<MutatedWorkbook> out;
    const std::vector<Record> records = biffRecords(source);
    for (const StringField& f : fields) {
        // Only the first record of each type is changed; later records of that type stay
        // untouched.
        const auto rec = std::find_if(records.begin(), records.end(),
                                      [&](const Record& r) { return r.type == f.type; });
        if (rec == records.end())
            continue;
        for (int delta : {-3, -2, -1, 1, 2, 3}) {
            QByteArray bytes = source;
            // The length wraps in 16 bits: a record of length 2 with delta -3 gets 0xFFFF. Type
            // 0x0031 with delta -2 is named "stem-len0031m2.xls".
            writeLe(bytes, rec->offset + 2, quint32(rec->length + delta), 2);
            out.push_back({QStringLiteral("%1-len%2%3%4.xls")
                               .arg(stem)
                               .arg(f.type, 4, 16, QLatin1Char('0'))
                               .arg(delta < 0 ? QLatin1Char('m') : QLatin1Char('p'))
                               .arg(std::abs(delta)),
                           bytes});
        }
    }
    return out;
}


namespace {
// Writes each mutant into folder and lists it in written.
void writeCopies(const QString& folder, const std::vector<MutatedWorkbook>& copies,
                 QStringList& written) {
    for (const MutatedWorkbook& m : copies) {
        const QString target = QDir(folder).filePath(m.name);
        QFile out(target);
        // Any failure throws at once. Files written earlier stay on disk, but the caller never
        // receives their list.
        if (!out.open(QIODevice::WriteOnly) || out.write(m.bytes) != m.bytes.size() || !out.flush())
            throw std::runtime_error("cannot write " + target.toStdString());
        written << target;
    }
}
} // namespace

QStringList WriteMutatedWorkbooks(const QStringList& sources, const QString& folder,
                                  quint32 seed, int perSource) {
    QStringList written;
    // The result of mkpath is not checked; a folder that cannot be made shows up as the first
    // write error.
    QDir().mkpath(folder);
    // Sources take seed, seed + 1, ... in list order, so reordering the sources changes which
    // copies each one gets.
    quint32 sourceSeed = seed;
    for (const QString& path : sources) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        QString stem = QFileInfo(path).completeBaseName();
        // Keeps only ASCII letters, digits and underscores: "物品-清单 2" becomes "2".
        stem.removeIf([](QChar c) {
            return c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == QLatin1Char('_'));
        });
        if (stem.isEmpty())
            stem = QStringLiteral("workbook");
        const QByteArray source = in.readAll();
        // The seed is incremented after it is passed, so the first source uses `seed` itself.
        std::vector<MutatedWorkbook> copies = MutateWorkbook(source, stem, sourceSeed++, perSource);
        for (MutatedWorkbook& m : StringRecordLengths(source, stem))
            copies.push_back(std::move(m));
        writeCopies(folder, copies, written);
    }
    return written;
}

namespace {

// The entries of a zip held in memory, in their order.
std::vector<std::pair<std::string, QByteArray>> unzip(const QByteArray& bytes) {
    std::vector<std::pair<std::string, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source does not copy `bytes` and does not free them. `bytes` outlives the archive
    // here because the archive is discarded before returning.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // When opening fails, the source still belongs to the caller and has to be freed here.
        // After a successful open, the archive owns it.
        if (source)
            zip_source_free(source);
        throw std::runtime_error("not a zip");
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!f || zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            throw std::runtime_error("unreadable zip entry");
        // Each entry is read whole into memory, sized from its stat record.
        QByteArray data(qsizetype(st.size), '\0');
        if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
            throw std::runtime_error("unreadable zip entry");
        zip_fclose(f);
        entries.emplace_back(st.name, data);
    }
    // Closes the archive without writing anything back; the source buffer is released with it.
    zip_discard(archive);
    return entries;
}

QByteArray zipped(const std::vector<std::pair<std::string, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer that zip_close will fill with the new archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // An extra reference keeps the buffer alive after zip_close, which would otherwise free it
    // along with the archive.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        // The data is not copied here. `entries` stays alive until zip_close has read every part.
        zip_source_t* part = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(archive, name.c_str(), part, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    QByteArray out;
    // Reopens the written buffer to read the finished archive back: seek to the end for its size,
    // then back to the start.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    out.resize(qsizetype(size));
    zip_source_read(buffer, out.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

QString mutateXml(QByteArray& xml, Random& r, int kind) {
    const qsizetype size = xml.size();
    // Parts under 16 bytes are left as they are, and the copy is named "none".
    if (size < 16)
        return QStringLiteral("none");
    switch (kind) {
    case 0:
        return flipBytes(xml, r, 0, size);
    case 1: { // a range cut out
        // Removes 1 to 64 bytes; near the end, remove clamps to what is left.
        const qsizetype at = r.between(0, size), n = 1 + r.between(0, 64);
        xml.remove(at, n);
        return QStringLiteral("cut");
    }
    case 2: { // a range repeated
        const qsizetype at = r.between(0, size), n = 1 + r.between(0, 256);
        // The copied range is inserted in front of itself, so it appears twice in a row.
        xml.insert(at, xml.mid(at, n));
        return QStringLiteral("repeat");
    }
    case 3: { // a digit of a reference or number changed
        std::vector<qsizetype> digits;
        for (qsizetype i = 0; i < size; ++i)
            if (xml[i] >= '0' && xml[i] <= '9')
                digits.push_back(i);
        if (digits.empty())
            return flipBytes(xml, r, 0, size);
        // The new digit is drawn independently and can equal the old one, which leaves the part
        // unchanged.
        xml[digits[r.below(quint32(digits.size()))]] = char('0' + r.below(10));
        return QStringLiteral("digit");
    }
    default: // cut short
        // Cuts to a length from 0 to size - 1, so the part may end up empty.
        xml.truncate(r.between(0, size));
        return QStringLiteral("short");
    }
}

} // namespace

std::vector<MutatedWorkbook> MutateXlsxParts(const QByteArray& source, const QString& stem,
                                             quint32 seed, int count) {
    // Throws when the source is not a zip, so this function has no byte-level fallback.
    const auto entries = unzip(source);
    std::vector<size_t> xml;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first.size() > 4 &&
            entries[i].first.compare(entries[i].first.size() - 4, 4, ".xml") == 0)
            xml.push_back(i);
    std::vector<MutatedWorkbook> out;
    // A zip without any .xml part yields no copies at all.
    for (int i = 0; i < count && !xml.empty(); ++i) {
        Random r(seed * 104729u + quint32(i));
        // Every copy carries all the entries; only the chosen part differs from the source.
        auto copy = entries;
        // The sheet most often: that is where the rows are.
        size_t part = xml[r.below(quint32(xml.size()))];
        for (size_t k : xml)
            if (r.below(2) && entries[k].first.find("worksheets/") != std::string::npos)
                part = k;
        // The kind is drawn at random here, not cycled by index as in MutateWorkbook.
        const QString kind = mutateXml(copy[part].second, r, int(r.below(5)));
        // Four-digit index after an "x": "book-x0003-cut.xlsx". The whole zip is rebuilt from
        // `copy`.
        out.push_back({QStringLiteral("%1-x%2-%3.xlsx").arg(stem).arg(i, 4, 10, QLatin1Char('0')).arg(kind),
                       zipped(copy)});
    }
    return out;
}

QStringList WriteMutatedXlsx(const QStringList& sources, const QString& folder, quint32 seed,
                             int perSource) {
    QStringList written;
    QDir().mkpath(folder);
    for (const QString& path : sources) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray source = in.readAll();
        // Unlike WriteMutatedWorkbooks, the stem is used as it is, and every source gets the same
        // seed.
        const QString stem = QFileInfo(path).completeBaseName();
        std::vector<MutatedWorkbook> copies = MutateXlsxParts(source, stem, seed, perSource);
        // seed + 1 drives the byte-level damage to the zip file itself.
        for (MutatedWorkbook& m : MutateWorkbook(source, stem, seed + 1, perSource))
            copies.push_back({m.name.replace(QStringLiteral(".xls"), QStringLiteral("-zip.xlsx")), m.bytes});
        writeCopies(folder, copies, written);
    }
    return written;
}
