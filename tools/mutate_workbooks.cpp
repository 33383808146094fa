// mutate_workbooks FOLDER SEED PER_SOURCE SOURCE...: writes damaged copies of the source
// workbooks into FOLDER (see WorkbookMutations.h) and prints how many.
#include "WorkbookMutations.h"

#include <QStringList>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: mutate_workbooks FOLDER SEED PER_SOURCE SOURCE...\n", stderr);
        return 2;
    }
    QStringList sources;
    for (int i = 4; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    try {
        const QStringList written =
            WriteMutatedWorkbooks(sources, QString::fromLocal8Bit(argv[1]),
                                  quint32(QByteArray(argv[2]).toUInt()), QByteArray(argv[3]).toInt());
        std::printf("%lld workbooks written\n", static_cast<long long>(written.size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
