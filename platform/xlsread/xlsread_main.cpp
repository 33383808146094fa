// tallyvane-xlsread WORKBOOK: reads the first worksheet of a workbook and writes its cells to
// standard output in the frames of XlsReadFrames.h. An .xls in its OLE2 container goes to
// FreeXL; an .xlsx (a zip) and a bare BIFF record file (the program's own export) are read by
// XlsReadSheet.h's readers.
//
// FreeXL crashes or loops on some damaged files, and any parser of untrusted files may. They
// run here, in a process of its own with limits set by the program, so such a file costs this
// process and nothing else: the program reads an unfinished answer as a damaged workbook.
#include "XlsReadFrames.h"
#include "XlsReadSheet.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <freexl.h>
#include <string>
#include <vector>

namespace {

using namespace xlsread;

bool failure(int32_t stage, int32_t code) {
    const int32_t payload[2] = {stage, code};
    const uint32_t cells = 0;
    return writeRecord(stdout, TagFailure, payload, sizeof payload) &&
           writeRecord(stdout, TagEnd, &cells, sizeof cells);
}

// Every cell that holds something, row by row; true when all of it was written.
bool writeSheet(const void* handle) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return failure(StageFirstSheet, 0);
    const uint32_t dimensions[2] = {rows, columns};
    if (!writeRecord(stdout, TagDimensions, dimensions, sizeof dimensions))
        return false;
    uint32_t cells = 0;
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue value;
            const int rc = freexl_get_cell_value(handle, row, column, &value);
            bool written = true;
            if (rc == FREEXL_ILLEGAL_CELL_ROW_COL) {
                continue;
            } else if (rc != FREEXL_OK) {
                const int32_t code = rc;
                written = writeCell(stdout, TagUnreadable, row, column, &code, sizeof code);
            } else if (value.type == FREEXL_CELL_INT) {
                const int32_t v = value.value.int_value;
                written = writeCell(stdout, TagInt, row, column, &v, sizeof v);
            } else if (value.type == FREEXL_CELL_DOUBLE) {
                const double v = value.value.double_value;
                written = writeCell(stdout, TagDouble, row, column, &v, sizeof v);
            } else if ((value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT ||
                        value.type == FREEXL_CELL_DATE || value.type == FREEXL_CELL_DATETIME ||
                        value.type == FREEXL_CELL_TIME) &&
                       value.value.text_value && *value.value.text_value) {
                std::string text;
                size_t characters = 0;
                appendCapped(text, value.value.text_value, std::strlen(value.value.text_value),
                             characters);
                written = writeCell(stdout, TagText, row, column, text.data(),
                                    uint32_t(text.size()));
            } else {
                continue; // empty: the reader gives "" for any cell it was not sent
            }
            if (!written)
                return false;
            ++cells;
        }
    }
    return writeRecord(stdout, TagEnd, &cells, sizeof cells);
}

// A password-protected .xlsx is an OLE2 container holding the encrypted package (and no
// workbook stream): its directory names the stream in UTF-16.
bool isEncryptedPackage(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    static const char16_t name[] = u"EncryptedPackage";
    std::string needle;
    for (const char16_t* c = name; *c; ++c) {
        needle += char(*c & 0xFF);
        needle += char(*c >> 8);
    }
    std::string data(1 << 20, '\0');
    std::string carry;
    bool found = false;
    size_t got;
    while (!found && (got = std::fread(data.data(), 1, data.size(), f)) > 0) {
        const std::string window = carry + data.substr(0, got);
        found = window.find(needle) != std::string::npos;
        carry = window.substr(window.size() > needle.size() ? window.size() - needle.size() : 0);
    }
    std::fclose(f);
    return found;
}

enum class Kind { Ole2, Zip, BareBiff, Other };

Kind sniff(const char* path) {
    unsigned char head[8] = {};
    FILE* f = std::fopen(path, "rb");
    const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f)
        std::fclose(f);
    static const unsigned char ole2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got == 8 && std::memcmp(head, ole2, 8) == 0)
        return Kind::Ole2;
    if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0)
        return Kind::Zip;
    if (got >= 4 && (head[0] == 0x09 && (head[1] == 0x08 || head[1] == 0x04 || head[1] == 0x02 ||
                                          head[1] == 0x00)))
        return Kind::BareBiff;
    return Kind::Other;
}

bool readOwn(ReadResult (*reader)(const char*, SheetCells&), const char* path) {
    SheetCells sheet;
    const ReadResult result = reader(path, sheet);
    switch (result.kind) {
    case ReadResult::Read:
        return sheet.write(stdout);
    case ReadResult::Refused:
        return failure(result.stage, result.code);
    case ReadResult::Damaged:
        break;
    }
    return false;
}

bool readWithFreeXL(const char* path) {
    const StructureCheck structure = CheckXlsStructure(path);
    if (structure.kind == StructureCheck::Damaged)
        return failure(StageDamaged, 0);
    if (structure.kind == StructureCheck::TooLarge)
        return failure(StageTooLarge, 0);
    const void* handle = nullptr;
    bool written;
    const int rc = freexl_open(path, &handle);
    if (rc != FREEXL_OK) {
        written = isEncryptedPackage(path)               ? failure(StagePassword, rc)
                  : rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND ? failure(StageNotWorkbook, rc)
                                                         : failure(StageOpen, rc);
    } else {
        unsigned int info = 0;
        unsigned int sheets = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED)
            written = failure(StagePassword, 0);
        else if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
                 sheets == 0)
            // "No worksheet" only when the workbook lists none; FreeXL finds none in
            // damaged files too.
            written = structure.kind == StructureCheck::Sound && structure.worksheets == 0
                          ? failure(StageNoSheet, 0)
                          : failure(StageDamaged, 0);
        else
            written = writeSheet(handle);
    }
    if (handle)
        freexl_close(handle);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tallyvane-xlsread WORKBOOK\n", stderr);
        return 2;
    }
    // Large blocks: a big worksheet is a few million small writes. Static storage, never
    // freed: stdio's flush at exit may still use it.
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (std::fwrite(kMagic, 1, sizeof kMagic, stdout) != sizeof kMagic)
        return 3;

    // Only a regular file, opened without blocking: a named pipe or a device would hang
    // the read. Every reader then opens this very file through its descriptor.
    const int fd = ::open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    bool written = false;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        written = failure(StageNotWorkbook, 0);
    } else {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        switch (sniff(path.c_str())) {
        case Kind::Ole2:
            written = readWithFreeXL(path.c_str());
            break;
        case Kind::Zip:
            written = readOwn(ReadXlsx, path.c_str());
            break;
        case Kind::BareBiff:
            written = readOwn(ReadBareBiff, path.c_str());
            break;
        case Kind::Other:
            written = failure(StageNotWorkbook, 0);
            break;
        }
    }
    // Whatever was written goes out now, on failure too: the program keeps an answer only
    // after exit status 0 and reads a failed one as damaged, never half of it as cells.
    const bool flushed = std::fflush(stdout) == 0;
    return written && flushed ? 0 : 3;
}
