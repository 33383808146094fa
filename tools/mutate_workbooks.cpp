// mutate_workbooks FOLDER SEED PER_SOURCE SOURCE...: writes damaged copies of the source
// workbooks (.xls, .xlsx) into FOLDER (see WorkbookMutations.h) and prints how many.
#include "WorkbookMutations.h"

#include <QStringList>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // Needs a folder, a seed, a per-source count and at least one source.
    if (argc < 5) {
        std::fputs("usage: mutate_workbooks FOLDER SEED PER_SOURCE SOURCE...\n", stderr);
        return 2;
    }
    QStringList sources, xlsx;
    // Names ending in .xlsx, in any case, go to the .xlsx path; every other name is treated as
    // .xls.
    for (int i = 4; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        (source.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? xlsx : sources) << source;
    }
    try {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        // A seed or count that is not a number converts to 0 without an error.
        const quint32 seed = quint32(QByteArray(argv[2]).toUInt());
        const int perSource = QByteArray(argv[3]).toInt();
        const QStringList written = WriteMutatedWorkbooks(sources, folder, seed, perSource) +
                                    WriteMutatedXlsx(xlsx, folder, seed, perSource);
        // Counts files from both lists together, the string-length copies included.
        std::printf("%lld workbooks written\n", static_cast<long long>(written.size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
