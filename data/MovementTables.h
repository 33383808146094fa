#pragma once
// The two kinds of movement as the statements name them: the storage-in and export-out tables,
// their columns and their views. Every operation on movements (writes, reports) reads its
// names from here.
struct TMovementTable {
    const char* table;    // "StockStorage"
    const char* key;      // "SSXH"
    const char* item;     // "SSJCKXH"
    const char* quantity; // "SSRKSL"
    const char* date;     // "SSRKRQ"
    const char* project;  // "SSHTBH"
    const char* remark;   // "SSBZ"
    const char* view;     // "V_StockStorage"
    bool storageIn;
};

inline constexpr TMovementTable kStorageInTable{"StockStorage", "SSXH", "SSJCKXH", "SSRKSL",
                                                "SSRKRQ", "SSHTBH", "SSBZ", "V_StockStorage", true};
inline constexpr TMovementTable kExportOutTable{"StockExport", "SEXH", "SEJCKXH", "SECKSL",
                                                "SECKRQ", "SEHTBH", "SEBZ", "V_StockExport", false};
