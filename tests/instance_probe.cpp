// instance_probe <folder> <name>: reports "acquired", "held-elsewhere" or "unavailable" on
// one line; after "acquired" it keeps the lock until its standard input closes.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    TSingleInstance instance(args.at(2), args.at(1));
    const auto result = instance.tryAcquire();
    const char* word = result == TSingleInstance::Result::Acquired        ? "acquired"
                       : result == TSingleInstance::Result::HeldElsewhere ? "held-elsewhere"
                                                                          : "unavailable";
    std::printf("%s\n", word);
    std::fflush(stdout);
    if (result == TSingleInstance::Result::Acquired)
        while (std::getchar() != EOF) {
        }
    return 0;
}
