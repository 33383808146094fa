/*
 * Builds a benchmark SQLite file from scratch. It deletes whatever is at the path, runs the schema
 * script, then fills the catalogue, the projects, the storage-in and export-out movements and one
 * balance row per chosen item inside a single transaction. The small Db wrapper owns the
 * connection and turns any failed open, exec, prepare or step into std::runtime_error. Each insert
 * is prepared once and reset after every step so loops can rebind it. The inserted catalogue
 * numbers are kept in a vector, so the movement pass uses exactly those numbers, gap included.
 */
#include "DbGenerator.h"

#include <QFile>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

class Db {
public:
    explicit Db(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~Db() { sqlite3_close(m_db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "failed";
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return s;
    }
    // Only for statements that return no rows, since anything but SQLITE_DONE throws. The reset
    // lets the caller rebind the same statement for the next row.
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(s);
    }

private:
    sqlite3* m_db = nullptr;
};

void bindText(sqlite3_stmt* s, int i, const QString& v) {
    const QByteArray b = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed when
    // this function returns.
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

const char* const kNames[] = {"螺纹钢筋", "水泥", "电缆", "镀锌钢管", "PVC管", "角钢", "槽钢",
                              "砂石", "防水卷材", "配电箱", "开关", "灯具"};
const char* const kUnits[] = {"吨", "米", "根", "个", "套", "袋", "卷", "台"};

} // namespace

GenOptions OneProject(int items, int rows) {
    GenOptions o;
    o.items = items;
    o.projects = 1;
    o.balanceRowsPerProject = rows;
    return o;
}

GenOptions MillionMovements() {
    // 100,000 rows, each with 9 storage-ins and an export-out (every r % 1 == 0), give 1,000,000
    // movements.
    GenOptions o = OneProject(100000, 100000);
    o.storageInsPerRow = 9;
    o.exportEvery = 1;
    return o;
}

QString GeneratedProjectNo(int index) {
    // The field width is a minimum: index 0 gives HT-2026-001, and index 999 gives HT-2026-1000.
    return QStringLiteral("HT-2026-%1").arg(index + 1, 3, 10, QLatin1Char('0'));
}

void GenerateDatabase(const QString& path, const GenOptions& o) {
    QFile::remove(path);
    QFile script(QStringLiteral(TALLYVANE_SCHEMA_SQL));
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("schema script missing");
    Db db(path);
    db.exec(script.readAll().toStdString());
    // One transaction with synchronous writes off, so the bulk inserts are not flushed row by row.
    db.exec("PRAGMA synchronous=OFF");
    db.exec("BEGIN");

    std::mt19937 rng(o.seed);
    sqlite3_stmt* item = db.prepare("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values(?,?,?,?,?)");
    std::vector<int> numbers;
    numbers.reserve(size_t(o.items));
    for (int i = 0, no = 1; i < o.items; ++i, ++no) {
        // Skipping the number leaves it free. With gapAt = 3 the numbers run 1, 2, 4, 5, and so
        // on. The default of -1 never matches, because no starts at 1.
        if (no == o.gapAt)
            ++no;
        numbers.push_back(no);
        sqlite3_bind_int(item, 1, no);
        // Names cycle through the twelve entries with a round counter appended. For example, i =
        // 13 gives the second name followed by "1".
        bindText(item, 2, QString::fromUtf8(kNames[i % std::size(kNames)]) +
                              QString::number(i / int(std::size(kNames))));
        bindText(item, 3, QStringLiteral("规格-%1×%2").arg(i % 97).arg(i % 13));
        bindText(item, 4, QString::fromUtf8(kUnits[i % std::size(kUnits)]));
        bindText(item, 5, i % 5 == 0 ? QStringLiteral("备注%1").arg(i) : QString());
        db.step(item);
    }
    sqlite3_finalize(item);

    sqlite3_stmt* project = db.prepare(
        "insert into ProjectInfo(PIHTBH,PIXMMC,PIQYDW,PIYZF,PIQDRQ,PIHTFZR,PIZBQ,PIXMCY,"
        "PISGRQ,PIWGRQ,PIYSRQ,PIBZ) values(?,?,'施工单位','业主','2026-01-05','张工','12','',"
        "'2026-02-01','','','')");
    for (int p = 0; p < o.projects; ++p) {
        bindText(project, 1, GeneratedProjectNo(p));
        bindText(project, 2, QStringLiteral("第%1号工程").arg(p + 1));
        db.step(project);
    }
    sqlite3_finalize(project);

    sqlite3_stmt* in = db.prepare(
        "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) values(?,?,'2026-03-01',?,'')");
    sqlite3_stmt* out = db.prepare(
        "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH,SEBZ) values(?,?,'2026-04-01',?,'')");
    sqlite3_stmt* bal = db.prepare(
        "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(?,?,?,?,?)");
    std::uniform_int_distribution<int> qty(1, 500);
    const int rows = std::min(o.balanceRowsPerProject, o.items);
    for (int p = 0; p < o.projects; ++p) {
        const QString no = GeneratedProjectNo(p);
        // A random start for each project. max(1, …) avoids taking a modulo by zero when the
        // catalogue is empty; rows is then 0 as well, so nothing is read.
        const int offset = int(rng() % unsigned(std::max(1, o.items)));
        for (int r = 0; r < rows; ++r) {
            // Wraps around the catalogue. With 10 items, offset 7 and r = 5, this reads
            // numbers[2]. Because rows is capped at items, no item repeats within a project.
            const int itemNo = numbers[size_t((offset + r) % o.items)];
            double stored = 0;
            for (int k = 0; k < std::max(1, o.storageInsPerRow); ++k) {
                // Quantities run from 0.5 to 250 in half steps and are stored as text.
                const double each = qty(rng) / 2.0;
                stored += each;
                sqlite3_bind_int(in, 1, itemNo);
                bindText(in, 2, QString::number(each));
                bindText(in, 3, no);
                db.step(in);
            }
            double taken = 0;
            if (o.exportEvery > 0 && r % o.exportEvery == 0)
                taken = std::floor(stored / 2);
            // An export-out of nothing is no movement: the file's check refuses it.
            if (taken > 0) {
                sqlite3_bind_int(out, 1, itemNo);
                bindText(out, 2, QString::number(taken));
                bindText(out, 3, no);
                db.step(out);
            }
            sqlite3_bind_int(bal, 1, itemNo);
            // The balance equals stored − taken, and the in and out totals match the movements
            // written above.
            sqlite3_bind_double(bal, 2, stored - taken);
            sqlite3_bind_double(bal, 3, stored);
            sqlite3_bind_double(bal, 4, taken);
            bindText(bal, 5, no);
            db.step(bal);
        }
    }
    sqlite3_finalize(in);
    sqlite3_finalize(out);
    sqlite3_finalize(bal);
    db.exec("update ProjectNow set CurrentHTBH='" + GeneratedProjectNo(0).toStdString() +
            "' where id=1");
    db.exec("COMMIT");
}
