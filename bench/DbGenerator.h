#pragma once
// Generator of large, consistent databases for benchmarks: a catalogue, projects, movements,
// and balance rows that agree with the movements.
#include <QString>

struct GenOptions {
    int items = 1000;                // catalogue size
    int projects = 3;                // the first one is made the current project
    int balanceRowsPerProject = 500; // items with a balance row in each project
    int exportEvery = 3;             // every n-th balance row also gets an export-out
    int storageInsPerRow = 1;        // storage-in records behind each balance row
    int gapAt = -1;                  // a catalogue number left free (-1: none)
    unsigned seed = 20261212;
};

// A catalogue of `items` items and one project holding a balance row for `rows` of them.
GenOptions OneProject(int items, int rows);

// Creates path from the delivered schema and fills it. Throws std::runtime_error.
void GenerateDatabase(const QString& path, const GenOptions& options);

// Contract number of project i (0-based); project 0 is the current one.
QString GeneratedProjectNo(int index);

// The large movement file: 100,000 balance rows in one project with 1,000,000 movements
// (nine storage-ins behind every row, an export-out behind every row).
GenOptions MillionMovements();
