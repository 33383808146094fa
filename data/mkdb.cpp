// Build step: makes the delivered database from its script, only when no file of that name
// exists yet, so a rebuild never wipes a user's data.
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdb SCRIPT.sql TARGET.db\n");
        return 2;
    }
    struct stat st {};
    if (stat(argv[2], &st) == 0)
        return 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkdb: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream script;
    script << in.rdbuf();
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::remove(tmp.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "mkdb: cannot create %s\n", tmp.c_str());
        return 1;
    }
    char* err = nullptr;
    if (sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "mkdb: %s\n", err ? err : "failed");
        sqlite3_free(err);
        sqlite3_close(db);
        std::remove(tmp.c_str());
        return 1;
    }
    sqlite3_close(db);
    // Renamed into place only when complete: an interrupted build leaves no half database.
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "mkdb: cannot place %s\n", argv[2]);
        return 1;
    }
    return 0;
}
