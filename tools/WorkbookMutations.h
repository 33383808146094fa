#pragma once
// Damaged copies of real workbooks, for testing that no file can bring the program down.
// Deterministic: the same source, stem, seed and count give the same bytes on every machine.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct MutatedWorkbook {
    QString name;     // stem-NNN-kind.xls
    QByteArray bytes;
};

// `count` copies of `source`, each damaged one way: flipped bytes anywhere or inside the BIFF
// records, a cut-off end, inserted junk, changed fields of the OLE2 header or of the workbook
// stream's directory entry, changed BIFF record lengths, changed counts and offsets inside
// BIFF records (SST, DIMENSIONS, ROW, LABELSST, BOUNDSHEET).
std::vector<MutatedWorkbook> MutateWorkbook(const QByteArray& source, const QString& stem,
                                            quint32 seed, int count);

// Each record holding a string (first of its type), its length changed by -3..3: the
// reader's string parsing reads past such records.
std::vector<MutatedWorkbook> StringRecordLengths(const QByteArray& source, const QString& stem);

// `count` copies of an .xlsx `source` with one XML part damaged inside a sound zip (so the
// parser, not the zip's checksums, meets the damage): bytes flipped, a range cut out or
// repeated, a digit of a cell or row reference changed, the part cut short.
std::vector<MutatedWorkbook> MutateXlsxParts(const QByteArray& source, const QString& stem,
                                             quint32 seed, int count);

// Writes `perSource` mutations and the string record lengths of each source file into `folder` (stems are the sources' base
// names with non-ASCII characters replaced). Returns the paths written; throws
// std::runtime_error when a source cannot be read or a file cannot be written.
QStringList WriteMutatedWorkbooks(const QStringList& sources, const QString& folder,
                                  quint32 seed, int perSource);
// The same for .xlsx sources: `perSource` copies of each from MutateXlsxParts and as many
// from MutateWorkbook (bytes of the zip itself).
QStringList WriteMutatedXlsx(const QStringList& sources, const QString& folder, quint32 seed,
                             int perSource);
