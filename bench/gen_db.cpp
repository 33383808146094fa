// Makes a large database for trying the program or the benchmarks by hand:
//   gen_db OUT.db [items] [projects] [balance rows per project]
#include "DbGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_db OUT.db [items] [projects] [rows per project]\n");
        return 2;
    }
    GenOptions o;
    if (argc > 2) o.items = std::atoi(argv[2]);
    if (argc > 3) o.projects = std::atoi(argv[3]);
    if (argc > 4) o.balanceRowsPerProject = std::atoi(argv[4]);
    try {
        GenerateDatabase(QString::fromLocal8Bit(argv[1]), o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
