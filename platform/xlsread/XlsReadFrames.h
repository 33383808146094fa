#pragma once
// What the workbook helper (tallyvane-xlsread) writes to its standard output and TXlsReader
// reads back. Both ends are built from this tree for the same machine, so numbers travel in
// the machine's own byte order.
//
//   magic "TVXLSRD1"
//   records: tag (1 byte), payload length (uint32), payload
//     'F' failure     int32 stage, int32 code (FreeXL's, or libzip's for an .xlsx)
//     'D' dimensions  uint32 rows, uint32 columns
//     'I' whole number   uint32 row, uint32 column (0-based), int32 value
//     'R' other number   uint32 row, uint32 column, double value
//     'T' text        uint32 row, uint32 column, UTF-8 bytes (texts, dates, times)
//     'X' unreadable  uint32 row, uint32 column, int32 FreeXL code
//     'E' end         uint32 number of cell records
//
// A read that worked is magic, 'D', the non-empty cells in row-major order, 'E'. A refusal
// FreeXL gave is magic, 'F', 'E'. Anything else (no 'E', bytes after it, cells out of order or
// outside the dimensions) means the helper did not finish its work.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace xlsread {

inline constexpr char kMagic[8] = {'T', 'V', 'X', 'L', 'S', 'R', 'D', '1'};

enum Tag : char {
    TagFailure = 'F',
    TagDimensions = 'D',
    TagInt = 'I',
    TagDouble = 'R',
    TagText = 'T',
    TagUnreadable = 'X',
    TagEnd = 'E',
};

// Where the read stopped, for the reason the parent gives.
enum Stage : int32_t {
    StageOpen = 1,       // freexl_open failed (code says why)
    StagePassword = 2,   // the workbook is password-protected
    StageNoSheet = 3,    // no worksheet at all
    StageFirstSheet = 4, // the first worksheet or its dimensions could not be read
    StageNotWorkbook = 5, // an OLE2 container without a workbook stream
    StageTooLarge = 6,    // an .xlsx part beyond what the helper reads
    StageDamaged = 7,     // the workbook's parts do not agree with each other
    StageDoctype = 8,     // an .xlsx part declares a DTD or entities
};

// The longest text a cell may hand over: a worksheet cell holds at most 32,767 characters
// (the .xlsx export cuts there too), and so does a catalogue field. One more is sent, so the
// import can tell an overlong cell from a full one and refuse its row.
inline constexpr size_t kMaxCellCharacters = 32767;

// Appends UTF-8 bytes to `text` up to one character past the cap; whatever lies beyond is
// dropped as it comes, so an enormous cell never fills the helper's memory.
inline void appendCapped(std::string& text, const char* bytes, size_t size, size_t& characters) {
    size_t taken = 0;
    for (; taken < size; ++taken) {
        const bool lead = (static_cast<unsigned char>(bytes[taken]) & 0xC0) != 0x80;
        if (lead && characters > kMaxCellCharacters)
            break;
        characters += lead;
    }
    text.append(bytes, taken);
}

inline constexpr size_t kRecordHeader = 1 + sizeof(uint32_t);

// Writes one record to `out`; false when the stream refused it.
inline bool writeRecord(FILE* out, char tag, const void* payload, uint32_t size) {
    char header[kRecordHeader];
    header[0] = tag;
    std::memcpy(header + 1, &size, sizeof size);
    return std::fwrite(header, 1, sizeof header, out) == sizeof header &&
           (size == 0 || std::fwrite(payload, 1, size, out) == size);
}

// A cell record: position, then the value's bytes.
inline bool writeCell(FILE* out, char tag, uint32_t row, uint32_t column, const void* value,
                      uint32_t size) {
    char header[kRecordHeader + 2 * sizeof(uint32_t)];
    const uint32_t total = uint32_t(2 * sizeof(uint32_t)) + size;
    header[0] = tag;
    std::memcpy(header + 1, &total, sizeof total);
    std::memcpy(header + kRecordHeader, &row, sizeof row);
    std::memcpy(header + kRecordHeader + sizeof row, &column, sizeof column);
    return std::fwrite(header, 1, sizeof header, out) == sizeof header &&
           (size == 0 || std::fwrite(value, 1, size, out) == size);
}

} // namespace xlsread
