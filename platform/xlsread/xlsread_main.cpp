// tallyvane-xlsread WORKBOOK: reads the first worksheet of an .xls workbook with FreeXL and
// writes its cells to standard output in the frames of XlsReadFrames.h.
//
// FreeXL crashes or loops on some damaged files. It runs here, in a process of its own with
// limits set by the program, so such a file costs this process and nothing else: the program
// reads an unfinished answer as a damaged workbook.
#include "XlsReadFrames.h"

#include <cstdio>
#include <cstring>
#include <freexl.h>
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
                const char* text = value.value.text_value;
                written = writeCell(stdout, TagText, row, column, text, uint32_t(std::strlen(text)));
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tallyvane-xlsread WORKBOOK\n", stderr);
        return 2;
    }
    // Large blocks: a big worksheet is a few million small writes.
    static std::vector<char> buffer(1 << 20);
    std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
    if (std::fwrite(kMagic, 1, sizeof kMagic, stdout) != sizeof kMagic)
        return 3;

    const void* handle = nullptr;
    bool written;
    const int rc = freexl_open(argv[1], &handle);
    if (rc != FREEXL_OK) {
        written = failure(rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND ? StageNotWorkbook : StageOpen, rc);
    } else {
        unsigned int info = 0;
        unsigned int sheets = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED)
            written = failure(StagePassword, 0);
        else if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
                 sheets == 0)
            written = failure(StageNoSheet, 0);
        else
            written = writeSheet(handle);
    }
    if (handle)
        freexl_close(handle);
    return written && std::fflush(stdout) == 0 ? 0 : 3;
}
