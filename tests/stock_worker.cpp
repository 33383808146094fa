// One storekeeper of the concurrency test: random storage-ins and export-outs of 20 items in
// project HT-C on the server, through the data module. Prints one line per operation ("ok",
// "stock" for a refusal for want of stock, "fail <text>" for anything else), so the test
// follows its progress; exit 0 when every refusal was a stock refusal.
#include "UDM.h"
#include "UPublic.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <random>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: stock_worker CONNINFO SEED OPERATIONS\n");
        return 2;
    }
    TDMProject dm(TServerConnection{QString::fromUtf8(argv[1])}, QDir::tempPath() + QStringLiteral("/"));
    if (!DbConnected) {
        std::printf("fail %s\n", dm.OpenError().toUtf8().constData());
        return 1;
    }
    std::mt19937 rng(unsigned(std::atoi(argv[2])));
    const int operations = std::atoi(argv[3]);
    const QString stockWords = QStringLiteral("当前库存量为");
    int failures = 0;
    for (int op = 0; op < operations; ++op) {
        const QString item = QString::number(1 + int(rng() % 20));
        // Whole and decimal quantities; export-outs a little larger, so the stock runs out.
        const bool in = rng() % 2 == 0;
        const QString quantity = QString::number(1 + int(rng() % (in ? 9 : 12))) +
                                 (rng() % 2 ? QStringLiteral(".5") : QString());
        const QString date = QStringLiteral("2024-06-01"), project = QStringLiteral("HT-C");
        const QString error = in ? dm.Insert_XMRK(item, quantity, date, project, QString())
                                 : dm.Insert_XMCK(item, quantity, date, project, QString());
        if (error.isEmpty()) {
            std::printf("ok\n");
        } else if (!in && error.startsWith(stockWords)) {
            std::printf("stock\n");
        } else {
            ++failures;
            std::printf("fail %s\n", error.simplified().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
