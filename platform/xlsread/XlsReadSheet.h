#pragma once
// The first worksheet of a workbook the helper parses itself (.xlsx, bare BIFF record files):
// cells are gathered in whatever order the file holds them and written as frames once the
// sheet's size is known, sorted by position (a later cell at the same place wins, as it does
// in a spreadsheet program).
#include "XlsReadFrames.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsread {

class SheetCells {
public:
    void addInt(uint32_t row, uint32_t column, int32_t value) {
        add(row, column, TagInt, &value, sizeof value);
    }
    void addDouble(uint32_t row, uint32_t column, double value) {
        add(row, column, TagDouble, &value, sizeof value);
    }
    void addText(uint32_t row, uint32_t column, const std::string& utf8) {
        if (utf8.empty()) // an empty text is an empty cell, as FreeXL gives it
            return;
        if (utf8.size() <= kMaxCellCharacters) {
            add(row, column, TagText, utf8.data(), utf8.size());
            return;
        }
        std::string capped;
        size_t characters = 0;
        appendCapped(capped, utf8.data(), utf8.size(), characters);
        add(row, column, TagText, capped.data(), capped.size());
    }
    // A number in the cell kinds TXlsReader reads: whole numbers that fit as integers.
    void addNumber(uint32_t row, uint32_t column, double value) {
        if (value == double(int32_t(value)) && value >= -2147483648.0 && value <= 2147483647.0)
            addInt(row, column, int32_t(value));
        else
            addDouble(row, column, value);
    }

    // Dimensions, the cells in row-major order, end: true when all of it was written.
    bool write(FILE* out) {
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        const uint32_t dimensions[2] = {m_rows, m_columns};
        if (!writeRecord(out, TagDimensions, dimensions, sizeof dimensions))
            return false;
        uint32_t written = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const Cell& c = m_cells[i];
            if (i + 1 < m_cells.size() && m_cells[i + 1].row == c.row &&
                m_cells[i + 1].column == c.column)
                continue;
            if (!writeCell(out, c.tag, c.row, c.column, c.value.data(), uint32_t(c.value.size())))
                return false;
            ++written;
        }
        return writeRecord(out, TagEnd, &written, sizeof written);
    }

private:
    struct Cell {
        uint32_t row, column;
        char tag;
        std::string value;
    };
    void add(uint32_t row, uint32_t column, char tag, const void* bytes, size_t size) {
        m_cells.push_back({row, column, tag, std::string(static_cast<const char*>(bytes), size)});
        m_rows = std::max(m_rows, row + 1);
        m_columns = std::max(m_columns, column + 1);
    }

    std::vector<Cell> m_cells;
    uint32_t m_rows = 0, m_columns = 0;
};

// Answers of the readers below: the sheet was read, the file was refused for a reason the
// parent names (stage, code), or the file is damaged beyond a reason (the helper fails).
struct ReadResult {
    enum Kind { Read, Refused, Damaged } kind = Damaged;
    int32_t stage = 0, code = 0;
    static ReadResult read() { return {Read, 0, 0}; }
    static ReadResult refused(int32_t stage, int32_t code = 0) { return {Refused, stage, code}; }
    static ReadResult damaged() { return {Damaged, 0, 0}; }
};

// Excel's day numbers as the texts FreeXL gives for date, date-time and time cells.
enum class DateKind { None, Date, DateTime, Time };
std::string DayNumberText(double serial, DateKind kind, bool from1904);

ReadResult ReadXlsx(const char* path, SheetCells& sheet);

// Whether an .xls file's container and records agree with each other, before FreeXL reads it:
// NoWorkbook (no workbook stream) and Encrypted are left to FreeXL to name; `worksheets` is
// how many the workbook lists when Sound.
struct StructureCheck {
    enum Kind { Sound, Damaged, NoWorkbook, Encrypted, TooLarge } kind;
    int worksheets;
};
StructureCheck CheckXlsStructure(const char* path);
ReadResult ReadBareBiff(const char* path, SheetCells& sheet);

} // namespace xlsread
