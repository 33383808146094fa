// The structure of an .xls workbook before FreeXL reads it. FreeXL takes what it can from a
// damaged file: a string record one byte too long shifted every later string, a stream size
// lowered in the container's directory cut the sheet short, and either imported part of a
// catalogue without a word. Here the container and the records must agree with each other
// (chains, stream size, record lengths, the shared strings with their continuations, the end
// of every part, cells inside the sheet's dimensions); anything that does not is damaged.
#include "XlsReadSheet.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace xlsread {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
constexpr size_t kMaxWorkbook = size_t(256) << 20;

uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; }

struct Damaged {};
[[noreturn]] void damaged() { throw Damaged{}; }
// An encrypted workbook's record contents cannot be checked; FreeXL names it.
struct Encrypted {};

class Container {
public:
    explicit Container(std::vector<unsigned char> file) : m_file(std::move(file)) {
        if (m_file.size() < 512)
            damaged();
        const unsigned char* h = m_file.data();
        const uint16_t shift = u16(h + 30), miniShift = u16(h + 32);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            damaged();
        m_sector = size_t(1) << shift;
        m_sectors = (m_file.size() - m_sector + m_sector - 1) / m_sector;
        if (m_file.size() < m_sector)
            damaged();
        const uint32_t fatSectors = u32(h + 44);
        // The sector numbers of the allocation table: 109 in the header, then DIFAT sectors.
        std::vector<uint32_t> fatList;
        for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(h + 76 + 4 * i));
        uint32_t difat = u32(h + 68);
        for (uint32_t n = 0; fatList.size() < fatSectors; ++n) {
            if (difat >= m_sectors || n > m_sectors)
                damaged();
            const unsigned char* s = sector(difat);
            for (size_t i = 0; i + 1 < m_sector / 4 && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(s + 4 * i));
            difat = u32(s + m_sector - 4);
        }
        for (uint32_t f : fatList) {
            if (f >= m_sectors)
                damaged();
            const unsigned char* s = sector(f);
            for (size_t i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(s + 4 * i));
        }
        m_directory = chain(m_fat, u32(h + 48), m_sectors);
        const std::vector<uint32_t> miniFatChain = chain(m_fat, u32(h + 60), m_sectors);
        for (uint32_t s : miniFatChain)
            for (size_t i = 0; i < m_sector / 4; ++i)
                m_miniFat.push_back(u32(sector(s) + 4 * i));
        m_cutoff = u32(h + 56);
    }

    // The workbook stream ("Workbook", or "Book" of BIFF5), exactly as long as the directory
    // says; empty when there is none (FreeXL names that refusal itself).
    std::vector<unsigned char> workbook() {
        const std::vector<unsigned char> dir = read(m_directory, m_sector, SIZE_MAX, false);
        if (dir.size() < 128)
            damaged();
        const uint32_t rootStart = u32(&dir[116]);
        const uint64_t rootSize = u32(&dir[120]);
        for (size_t e = 0; e + 128 <= dir.size(); e += 128) {
            const unsigned char* d = &dir[e];
            if (d[66] != 2) // a stream
                continue;
            const uint16_t nameBytes = u16(d + 64);
            if (nameBytes < 2 || nameBytes > 64)
                continue;
            std::string name;
            for (size_t i = 0; i + 2 < nameBytes; i += 2)
                name += char(std::tolower(d[i] | (d[i + 1] ? 0x80 : 0)));
            if (name != "workbook" && name != "book")
                continue;
            const uint32_t start = u32(d + 116);
            const size_t size = u32(d + 120);
            if (size > kMaxWorkbook)
                damaged();
            if (size >= m_cutoff)
                return read(chain(m_fat, start, m_sectors), m_sector, size, true);
            // A small stream lives in the mini stream, itself the root entry's stream.
            const std::vector<unsigned char> mini =
                read(chain(m_fat, rootStart, m_sectors), m_sector, size_t(rootSize), true);
            std::vector<unsigned char> out;
            const std::vector<uint32_t> links = chain(m_miniFat, start, mini.size() / 64 + 1);
            for (uint32_t s : links) {
                if ((size_t(s) + 1) * 64 > mini.size())
                    damaged();
                out.insert(out.end(), mini.begin() + std::ptrdiff_t(s) * 64,
                           mini.begin() + std::ptrdiff_t(s + 1) * 64);
            }
            if (out.size() < size || out.size() - size >= 64)
                damaged();
            out.resize(size);
            return out;
        }
        return {};
    }

private:
    const unsigned char* sector(uint32_t n) const {
        const size_t at = (size_t(n) + 1) * m_sector;
        if (at + m_sector > m_file.size())
            damaged();
        return m_file.data() + at;
    }
    // Follows a chain to its end mark; a loop, a free link or a link past the table is damage.
    static std::vector<uint32_t> chain(const std::vector<uint32_t>& table, uint32_t start,
                                       size_t limit) {
        std::vector<uint32_t> out;
        for (uint32_t s = start; s != kEndOfChain;) {
            if (s == kFree && out.empty())
                return out; // an empty stream
            if (s >= table.size() || out.size() > limit)
                damaged();
            out.push_back(s);
            s = table[s];
        }
        return out;
    }
    // The bytes of a chain of sectors; with `exact`, the chain must hold `size` bytes and no
    // whole sector more.
    std::vector<unsigned char> read(const std::vector<uint32_t>& links, size_t unit, size_t size,
                                    bool exact) const {
        std::vector<unsigned char> out;
        for (uint32_t s : links) {
            const unsigned char* p = sector(s);
            out.insert(out.end(), p, p + unit);
        }
        if (exact) {
            if (out.size() < size || out.size() - size >= unit)
                damaged();
            out.resize(size);
        }
        return out;
    }

    std::vector<unsigned char> m_file;
    size_t m_sector = 512, m_sectors = 0, m_cutoff = 4096;
    std::vector<uint32_t> m_fat, m_miniFat, m_directory;
};

// Walks the shared-string table across its CONTINUE records: the strings the table announces
// must fill its records exactly.
class StringTable {
public:
    void add(const unsigned char* p, size_t length, bool first) {
        m_pieces.push_back({std::vector<unsigned char>(p, p + length), first});
    }
    bool present() const { return !m_pieces.empty(); }
    uint32_t unique() const { return m_unique; }

    void check() {
        if (m_pieces.empty())
            return;
        if (m_pieces[0].bytes.size() < 8)
            damaged();
        m_unique = u32(m_pieces[0].bytes.data() + 4);
        m_piece = 0;
        m_pos = 8;
        for (uint32_t i = 0; i < m_unique; ++i) {
            const uint16_t chars = u16(take(2));
            const unsigned char flags = *take(1);
            if (flags & 0xF2)
                damaged();
            const uint16_t runs = (flags & 0x08) ? u16(take(2)) : 0;
            const uint32_t extended = (flags & 0x04) ? u32(take(4)) : 0;
            bool wide = flags & 0x01;
            for (size_t left = chars; left > 0;) {
                if (m_pos == m_pieces[m_piece].bytes.size()) {
                    // Characters go on in the next CONTINUE, which starts with its own flag.
                    next();
                    const unsigned char f = *take(1);
                    if (f & 0xFE)
                        damaged();
                    wide = f & 0x01;
                }
                const size_t room = (m_pieces[m_piece].bytes.size() - m_pos) / (wide ? 2 : 1);
                if (room == 0)
                    damaged();
                const size_t n = std::min(left, room);
                m_pos += n * (wide ? 2 : 1);
                left -= n;
            }
            skip(size_t(runs) * 4 + extended);
        }
        // Nothing may follow the last string.
        if (m_pos != m_pieces[m_piece].bytes.size() || m_piece + 1 != m_pieces.size())
            damaged();
    }

private:
    struct Piece {
        std::vector<unsigned char> bytes;
        bool first;
    };
    void next() {
        if (++m_piece >= m_pieces.size())
            damaged();
        m_pos = 0;
    }
    const unsigned char* take(size_t n) {
        if (m_pos == m_pieces[m_piece].bytes.size())
            next();
        if (m_pos + n > m_pieces[m_piece].bytes.size())
            damaged();
        const unsigned char* p = m_pieces[m_piece].bytes.data() + m_pos;
        m_pos += n;
        return p;
    }
    void skip(size_t n) {
        while (n > 0) {
            if (m_pos == m_pieces[m_piece].bytes.size())
                next();
            const size_t step = std::min(n, m_pieces[m_piece].bytes.size() - m_pos);
            m_pos += step;
            n -= step;
        }
    }
    std::vector<Piece> m_pieces;
    size_t m_piece = 0, m_pos = 0;
    uint32_t m_unique = 0;
};

bool isBof(uint16_t id) { return id == 0x0809 || id == 0x0409 || id == 0x0209 || id == 0x0009; }

// The records of the workbook stream: globals, then each sheet, every part closed by EOF, the
// stream ending with the last EOF (zeros may pad it).
int checkRecords(const std::vector<unsigned char>& s) {
    size_t pos = 0;
    bool biff8 = false, inGlobals = false, inSheet = false, firstSheetDone = false;
    bool globalsDone = false, sstOpen = false;
    int worksheets = 0;
    StringTable strings;
    uint32_t maxRow = 0, maxColumn = 0;
    bool haveDimensions = false, firstSheet = false;
    // A sheet without DIMENSIONS (some writers leave it out) is not held to one.
    struct Cell {
        uint32_t row, column;
    };
    std::vector<Cell> cells;
    std::vector<uint32_t> sstIndexes;
    // Cell formats: each cell names one of the workbook's XF records by its index.
    uint32_t formats = 0;
    std::vector<uint16_t> cellFormats;
    std::vector<uint16_t> blockRows;
    bool blockClosed = false;
    std::unordered_set<uint32_t> places;
    while (pos < s.size()) {
        if (globalsDone && !inSheet) {
            // Between parts only padding may stand after the last one.
            bool zeros = true;
            for (size_t i = pos; i < s.size() && zeros; ++i)
                zeros = s[i] == 0;
            if (zeros)
                break;
        }
        if (pos + 4 > s.size())
            damaged();
        const uint16_t id = u16(&s[pos]), length = u16(&s[pos + 2]);
        const unsigned char* p = &s[pos + 4];
        // No record of any BIFF version has a number this high: a changed record header.
        if (pos + 4 + length > s.size() || length > 8224 || id > 0x1200)
            damaged();
        pos += 4 + length;
        if (id != 0x003C)
            sstOpen = false;
        if (isBof(id)) {
            if (inGlobals || inSheet || length < 4)
                damaged();
            const uint16_t type = u16(p + 2);
            if (!globalsDone) {
                if (type != 0x0005)
                    damaged();
                biff8 = id == 0x0809 && u16(p) == 0x0600;
                inGlobals = true;
            } else {
                inSheet = true;
                firstSheet = !firstSheetDone && type == 0x0010;
                if (firstSheet)
                    haveDimensions = false;
            }
            continue;
        }
        if (!inGlobals && !inSheet)
            damaged(); // a record outside any part
        if (id == 0x000A) { // EOF
            if (inGlobals) {
                inGlobals = false;
                globalsDone = true;
            } else {
                if (firstSheet)
                    firstSheetDone = true;
                inSheet = false;
            }
            continue;
        }
        if (inGlobals) {
            if (id == 0x002F) // FILEPASS
                throw Encrypted{};
            if (id == 0x00E0) // XF
                ++formats;
            if (id == 0x0085) { // BOUNDSHEET: offset of the sheet's BOF, visibility, kind
                if (length < 8)
                    damaged();
                if (p[5] == 0x00)
                    ++worksheets;
                const uint32_t at = u32(p);
                if (size_t(at) + 4 > s.size() || !isBof(u16(&s[at])))
                    damaged();
            } else if (id == 0x00FC && biff8) {
                if (strings.present())
                    damaged();
                strings.add(p, length, true);
                sstOpen = true;
            } else if (id == 0x003C && sstOpen) {
                strings.add(p, length, false);
                sstOpen = true;
            }
            continue;
        }
        if (!firstSheet)
            continue;
        // Cells of the first worksheet: fixed lengths, inside the sheet's dimensions.
        // Cells follow the ROW records of their block of rows (up to the DBCELL that ends
        // it): a cell of a row its block does not declare, or a second cell at one place,
        // is a record changed after it was written.
        const auto inBlock = [&](uint16_t row) {
            if (!blockRows.empty() &&
                std::find(blockRows.begin(), blockRows.end(), row) == blockRows.end())
                damaged();
        };
        const auto cell = [&](size_t minimum, bool exact) {
            if (length < minimum || (exact && length != minimum))
                damaged();
            inBlock(u16(p));
            if (!places.insert(uint32_t(u16(p)) << 16 | u16(p + 2)).second)
                damaged();
            cells.push_back({u16(p), u16(p + 2)});
            cellFormats.push_back(u16(p + 4));
        };
        switch (id) {
        case 0x0200: // DIMENSIONS: first row, last row + 1, first column, last column + 1
            if (biff8 ? length != 14 : length != 10)
                damaged();
            maxRow = biff8 ? u32(p + 4) : u16(p + 2);
            maxColumn = biff8 ? u16(p + 10) : u16(p + 6);
            haveDimensions = true;
            break;
        case 0x00FD: // LABELSST
            cell(10, true);
            sstIndexes.push_back(u32(p + 6));
            break;
        case 0x0203: // NUMBER
            cell(14, true);
            break;
        case 0x027E: // RK
            cell(10, true);
            break;
        case 0x0201: // BLANK
            cell(6, true);
            break;
        case 0x0205: // BOOLERR
            cell(8, true);
            break;
        case 0x0006: // FORMULA
            cell(20, false);
            break;
        case 0x0204: { // LABEL
            cell(8, false);
            break;
        }
        case 0x00BD:   // MULRK: row, first column, (format, RK) pairs, last column
        case 0x00BE: { // MULBLANK: row, first column, formats, last column
            const size_t item = id == 0x00BD ? 6 : 2;
            if (length < 6 + item || (length - 6) % item != 0)
                damaged();
            const uint16_t first = u16(p + 2), last = u16(p + length - 2);
            if (size_t(last) - first + 1 != (length - 6) / item || last < first)
                damaged();
            inBlock(u16(p));
            cells.push_back({u16(p), first});
            cells.push_back({u16(p), last});
            for (size_t at = 4; at + 2 <= size_t(length) - 2; at += item)
                cellFormats.push_back(u16(p + at));
            break;
        }
        case 0x0208: // ROW
            if (length != 16)
                damaged();
            if (blockClosed) {
                blockRows.clear();
                blockClosed = false;
            }
            blockRows.push_back(u16(p));
            cells.push_back({u16(p), 0});
            break;
        case 0x00D7: // DBCELL: the end of a block of rows
            blockClosed = true;
            break;
        default:
            break;
        }
    }
    if (inGlobals || inSheet || !globalsDone)
        damaged(); // the stream ends inside a part: a cut file
    strings.check();
    for (uint32_t index : sstIndexes)
        if (index >= strings.unique())
            damaged();
    if (formats > 0)
        for (uint16_t format : cellFormats)
            if (format >= formats)
                damaged();
    if (firstSheetDone && haveDimensions)
        for (const Cell& c : cells)
            if (c.row >= maxRow || (c.column >= maxColumn && maxColumn > 0))
                damaged();
    return worksheets;
}

} // namespace

StructureCheck CheckXlsStructure(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return {StructureCheck::Damaged, 0};
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (data.size() + got > kMaxWorkbook) {
            std::fclose(f);
            return {StructureCheck::TooLarge, 0};
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    std::fclose(f);
    try {
        Container container(std::move(data));
        const std::vector<unsigned char> stream = container.workbook();
        if (stream.empty())
            return {StructureCheck::NoWorkbook, 0};
        return {StructureCheck::Sound, checkRecords(stream)};
    } catch (const Damaged&) {
        return {StructureCheck::Damaged, 0};
    } catch (const Encrypted&) {
        return {StructureCheck::Encrypted, 0};
    }
}

} // namespace xlsread
