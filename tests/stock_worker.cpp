// One storekeeper of the concurrency tests, a program of its own so that the test can kill it
// outright. Prints one line per operation, so the test follows its progress: "ok", "stock" for
// a refusal for want of stock, "refused <text>" for another refusal in the program's own
// words, "fail <text>" for anything else (the engine's words, a statement). Exit 0 when
// nothing failed.
//   stock_worker CONNINFO SEED OPERATIONS
//     random storage-ins and export-outs of items 1-20 in project HT-C
//   stock_worker CONNINFO SEED OPERATIONS mix
//     every kind of write on projects HT and HT-C and items 1-20, plus projects and items of
//     its own made and deleted while the others write into them; a final "rate <writes/s>"
#include "UDM.h"
#include "UPublic.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>
#include <random>

namespace {

const QString kStockWords = QStringLiteral("当前库存量为");

QString pickOne(TDMProject& dm, std::mt19937& rng, const QString& sql) {
    TQuery q(dm.ASQLite3DB);
    try {
        q.setSQL(sql);
        q.Open();
    } catch (const TAppError&) {
        return QString();
    }
    return q.RecordCount() ? q.ValueText(int(rng() % unsigned(q.RecordCount())), 0) : QString();
}

// One random write of the mix; "" when it succeeded, else its error text.
QString mixedWrite(TDMProject& dm, std::mt19937& rng, int worker, int op) {
    const auto coin = [&](int n) { return int(rng() % unsigned(n)); };
    const QString date = QStringLiteral("2024-06-01");
    const QString fixed = coin(2) ? QStringLiteral("HT") : QStringLiteral("HT-C");
    // A project or item of some worker's own, made and deleted during the run.
    const QString own = pickOne(dm, rng, QStringLiteral("select PIHTBH from ProjectInfo where PIHTBH like 'T%'"));
    const QString project = !own.isEmpty() && coin(4) == 0 ? own : fixed;
    const QString ownItem = pickOne(dm, rng, QStringLiteral("select SBXH from StockBase where SBXH > 1000"));
    const QString item = !ownItem.isEmpty() && coin(4) == 0 ? ownItem : QString::number(1 + coin(20));
    const QString quantity = QString::number(1 + coin(9)) + (coin(2) ? QStringLiteral(".5") : QString());
    const int kind = coin(100);
    if (kind < 22)
        return dm.Insert_XMRK(item, quantity, date, project, QString());
    if (kind < 36)
        return dm.Insert_XMCK(item, quantity, date, project, QString());
    if (kind < 54) {
        const bool in = coin(2) == 0;
        const QString record = pickOne(dm, rng, in ? QStringLiteral("select SSXH from StockStorage order by SSXH desc limit 50")
                                                   : QStringLiteral("select SEXH from StockExport order by SEXH desc limit 50"));
        if (record.isEmpty())
            return QString();
        if (kind < 46)
            return in ? dm.Update_XMRK(record, QString(), quantity, date, QString())
                      : dm.Update_XMCK(record, QString(), quantity, date, QString());
        return in ? dm.Delete_XMRK(record) : dm.Delete_XMCK(record);
    }
    if (kind < 64) {
        const bool forth = coin(2) == 0;
        return dm.Insert_Transfer(QString::number(1 + coin(20)), QStringLiteral("1"), date,
                                  forth ? QStringLiteral("HT") : QStringLiteral("HT-C"),
                                  forth ? QStringLiteral("HT-C") : QStringLiteral("HT"));
    }
    if (kind < 76) {
        const auto take = dm.Read_StockTake(fixed);
        if (!take)
            return QStringLiteral("fail read");
        return dm.Save_StockTakeCount(fixed, QString::number(1 + coin(20)),
                                      QString::number(coin(30)), date, take->countNo);
    }
    if (kind < 80)
        return dm.Post_StockTake(fixed);
    if (kind < 86) {
        if (coin(2)) {
            QStringList values(TDMProject::ProjectColumns().size());
            values[0] = QStringLiteral("T%1-%2").arg(worker).arg(op);
            values[1] = QStringLiteral("临时项目");
            return dm.Insert_XM(values);
        }
        return dm.Insert_JCK(QString::number(1000 + worker * 100000 + op), QStringLiteral("临时物品"),
                             QString::number(op), QStringLiteral("个"), QString());
    }
    if (kind < 93)
        return own.isEmpty() ? QString() : dm.Delete_XM(own);
    return ownItem.isEmpty() ? QString() : dm.Delete_JCK(ownItem);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: stock_worker CONNINFO SEED OPERATIONS [mix]\n");
        return 2;
    }
    TDMProject dm(TServerConnection{QString::fromUtf8(argv[1])}, QDir::tempPath() + QStringLiteral("/"));
    if (!DbConnected) {
        std::printf("fail %s\n", dm.OpenError().toUtf8().constData());
        return 1;
    }
    const int seed = std::atoi(argv[2]);
    std::mt19937 rng{unsigned(seed)};
    const int operations = std::atoi(argv[3]);
    const bool mix = argc == 5;
    // The engine's words: English text or a statement after two line feeds.
    const QRegularExpression engineWords(QStringLiteral("[a-z]{3,}|\\n\\n"));
    int failures = 0, writes = 0;
    QElapsedTimer clock;
    clock.start();
    for (int op = 0; op < operations; ++op) {
        QString error;
        bool in = false;
        if (mix) {
            error = mixedWrite(dm, rng, seed, op);
        } else {
            const QString item = QString::number(1 + int(rng() % 20));
            // Whole and decimal quantities; export-outs a little larger, so the stock runs out.
            in = rng() % 2 == 0;
            const QString quantity = QString::number(1 + int(rng() % (in ? 9 : 12))) +
                                     (rng() % 2 ? QStringLiteral(".5") : QString());
            const QString date = QStringLiteral("2024-06-01"), project = QStringLiteral("HT-C");
            error = in ? dm.Insert_XMRK(item, quantity, date, project, QString())
                       : dm.Insert_XMCK(item, quantity, date, project, QString());
        }
        if (error.isEmpty()) {
            ++writes;
            std::printf("ok\n");
        } else if (!in && error.startsWith(kStockWords)) {
            std::printf("stock\n");
        } else if (mix && !error.contains(engineWords)) {
            std::printf("refused %s\n", error.simplified().toUtf8().constData());
        } else {
            ++failures;
            std::printf("fail %s\n", error.simplified().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    if (mix)
        std::printf("rate %.1f\n", writes * 1000.0 / double(std::max<qint64>(1, clock.elapsed())));
    return failures == 0 ? 0 : 1;
}
