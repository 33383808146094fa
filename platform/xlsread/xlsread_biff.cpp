// Bare BIFF record files: the worksheet records without the OLE2 container that FreeXL needs.
// The program's own .xls export is such a file (BOF, CODEPAGE, LABEL / NUMBER / BLANK cells,
// EOF), and so are the exports of other old programs. Read here: text and number cells (LABEL,
// NUMBER, RK, MULRK, the numeric result of FORMULA) of the first worksheet. Formats are not
// read, so a number stays a number.
#include "XlsReadSheet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace xlsread {
namespace {

constexpr size_t kMaxFile = size_t(256) << 20;

uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
double f64(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// RK: a compressed number (an integer or the top of a double, maybe divided by 100).
double rkValue(uint32_t rk) {
    double value;
    if (rk & 2) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// Bytes of the file's code page as UTF-8. A file without a CODEPAGE record is taken as GBK:
// the program's exports before that record was written, and the Chinese programs that write
// such files, use it.
class Decoder {
public:
    void setCodePage(uint16_t page) { m_page = page; }
    bool decode(const char* bytes, size_t size, std::string& out) const {
        std::string from;
        switch (m_page) {
        case 936: from = "GB18030"; break; // a superset that reads every GBK byte alike
        case 1200: from = "UTF-16LE"; break;
        case 65001: from = "UTF-8"; break;
        case 367: from = "ASCII"; break;
        case 10000: from = "MACINTOSH"; break;
        default: from = "CP" + std::to_string(m_page);
        }
        iconv_t cd = iconv_open("UTF-8", from.c_str());
        if (cd == iconv_t(-1))
            return false;
        out.assign(size * 4 + 4, '\0');
        char* in = const_cast<char*>(bytes);
        size_t inLeft = size, outLeft = out.size();
        char* o = out.data();
        const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        iconv_close(cd);
        if (rc == size_t(-1))
            return false;
        out.resize(out.size() - outLeft);
        return true;
    }

private:
    uint16_t m_page = 936;
};

} // namespace

ReadResult ReadBareBiff(const char* path, SheetCells& sheet) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return ReadResult::refused(StageOpen, -1);
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (data.size() + got > kMaxFile) {
            std::fclose(f);
            return ReadResult::refused(StageTooLarge);
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    std::fclose(f);

    Decoder decoder;
    bool biff8 = false, inSheet = false, sawBof = false;
    size_t pos = 0;
    while (pos + 4 <= data.size()) {
        const uint16_t id = u16(&data[pos]);
        const uint16_t length = u16(&data[pos + 2]);
        const unsigned char* p = &data[pos + 4];
        if (pos + 4 + length > data.size())
            return ReadResult::damaged(); // a cut record: a truncated file loses no row unseen
        pos += 4 + length;
        const bool bof = id == 0x0809 || id == 0x0409 || id == 0x0209 || id == 0x0009;
        if (!sawBof && !bof)
            return ReadResult::refused(StageNotWorkbook);
        if (bof) {
            sawBof = true;
            // The workbook globals of a full stream come before the first sheet.
            const uint16_t type = length >= 4 ? u16(p + 2) : 0x0010;
            biff8 = id == 0x0809 && length >= 2 && u16(p) == 0x0600;
            inSheet = type != 0x0005;
            continue;
        }
        if (id == 0x000A) { // EOF
            if (inSheet)
                return ReadResult::read();
            continue;
        }
        if (id == 0x0042 && length >= 2) {
            decoder.setCodePage(u16(p));
            continue;
        }
        if (!inSheet)
            continue;
        if (id == 0x0204 && length >= 8) { // LABEL
            const uint16_t row = u16(p), column = u16(p + 2), count = u16(p + 6);
            std::string text;
            if (biff8) {
                if (length < 9)
                    return ReadResult::damaged();
                const bool wide = p[8] & 1;
                const size_t bytes = size_t(count) * (wide ? 2 : 1);
                if (9 + bytes > length)
                    return ReadResult::damaged();
                if (wide) {
                    Decoder utf16;
                    utf16.setCodePage(1200);
                    if (!utf16.decode(reinterpret_cast<const char*>(p + 9), bytes, text))
                        return ReadResult::damaged();
                } else { // compressed: the low bytes of UTF-16, that is Latin-1
                    for (size_t i = 0; i < bytes; ++i) {
                        const unsigned char c = p[9 + i];
                        if (c < 0x80) {
                            text += char(c);
                        } else {
                            text += char(0xC0 | (c >> 6));
                            text += char(0x80 | (c & 0x3F));
                        }
                    }
                }
            } else {
                if (8 + size_t(count) > length ||
                    !decoder.decode(reinterpret_cast<const char*>(p + 8), count, text))
                    return ReadResult::damaged();
            }
            sheet.addText(row, column, text);
        } else if (id == 0x0203 && length >= 14) { // NUMBER
            const double value = f64(p + 6);
            if (std::isfinite(value))
                sheet.addNumber(u16(p), u16(p + 2), value);
        } else if (id == 0x027E && length >= 10) { // RK
            sheet.addNumber(u16(p), u16(p + 2), rkValue(u32(p + 6)));
        } else if (id == 0x00BD && length >= 6) { // MULRK: (format, RK) pairs, last column
            const uint16_t row = u16(p), first = u16(p + 2);
            const size_t pairs = (length - 6) / 6;
            for (size_t i = 0; i < pairs; ++i)
                sheet.addNumber(row, uint32_t(first + i), rkValue(u32(p + 4 + i * 6 + 2)));
        } else if (id == 0x0006 && length >= 14 && u16(p + 12) != 0xFFFF) { // FORMULA, a number
            const double value = f64(p + 6);
            if (std::isfinite(value))
                sheet.addNumber(u16(p), u16(p + 2), value);
        }
    }
    // No end of the worksheet: a cut file.
    return ReadResult::damaged();
}

namespace {

// Days since 1970-01-01 as a civil date (the proleptic Gregorian calendar).
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

} // namespace

std::string DayNumberText(double serial, DateKind kind, bool from1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) // past 9999-12-31
        return std::string();
    int64_t days = int64_t(std::floor(serial));
    int64_t seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Day 1 is 1900-01-01, and Excel counts a 1900-02-29 that never was (day 60).
    const int64_t base = from1904 ? -24107 /* 1904-01-01 */
                                  : (days < 61 ? -25568 /* 1899-12-31 */ : -25569 /* 1899-12-30 */);
    int y;
    unsigned m, d;
    civilFromDays(base + days, y, m, d);
    char date[40], time[40];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", y, m, d);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
    switch (kind) {
    case DateKind::Date:
        return date;
    case DateKind::Time:
        return time;
    case DateKind::DateTime:
        return std::string(date) + ' ' + time;
    case DateKind::None:
        break;
    }
    return std::string();
}

} // namespace xlsread
