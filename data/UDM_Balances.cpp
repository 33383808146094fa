// The balance check: every balance row of every project compared with the movements behind
// it, and the rebuild of the rows that differ.
#include "UDM_Maintenance.h"

#include "Decimal.h"
#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "UDM_StockAtDate.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace Maintenance {

using namespace detail;

namespace {

// A stored REAL is the exact decimal only up to the error of its binary form (sums written by
// earlier versions in doubles carry artefacts such as -0.0399999999999991, a unit or two in
// the last bit of the largest total): that much is no difference, anything more is.
bool differs(double stored, const TDecimal& exact, double magnitude) {
    const double largest = std::max({magnitude, std::fabs(stored), std::fabs(exact.toDouble())});
    if (largest == 0 || !std::isfinite(largest))
        return stored != exact.toDouble();
    const double ulp = std::ldexp(std::numeric_limits<double>::epsilon(), std::ilogb(largest));
    return std::fabs(stored - exact.storedDouble()) > 4 * ulp;
}

struct Key {
    int project;
    qint64 item;
    bool operator==(const Key& o) const { return project == o.project && item == o.item; }
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        return std::hash<qint64>()(k.item * 1000003 + k.project);
    }
};
struct Totals {
    TDecimal in, out;
    bool moved = false;
    bool hasRow = false;
    double storedStock = 0, storedIn = 0, storedOut = 0;
};

// Contract numbers as small integers: the movement tables repeat a few numbers many times.
class ProjectIndex {
public:
    int of(const std::string& number) {
        if (number == m_lastName && m_last >= 0)
            return m_last;
        auto [it, added] = m_index.try_emplace(number, int(m_names.size()));
        if (added)
            m_names.push_back(number);
        m_lastName = number;
        m_last = it->second;
        return m_last;
    }
    const std::string& name(int index) const { return m_names[size_t(index)]; }

private:
    std::unordered_map<std::string, int> m_index;
    std::vector<std::string> m_names;
    std::string m_lastName;
    int m_last = -1;
};

void sumMovements(TConnection& db, const char* sql, bool storageIn, ProjectIndex& projects,
                  std::unordered_map<Key, Totals, KeyHash>& totals, const TRowProgress& progress) {
    const QString table = storageIn ? QStringLiteral("StockStorage") : QStringLiteral("StockExport");
    TableProgress counted(db, table, progress);
    TStatement s(db, QString::fromLatin1(sql));
    while (s.step()) {
        counted.row();
        const int project = projects.of(s.text(0));
        Totals& t = totals[Key{project, s.int64(1)}];
        (storageIn ? t.in : t.out) += QuantityAt(s, 2);
        t.moved = true;
    }
    counted.done();
}


// Items whose stock went below zero at some day and came back (written before every write was
// checked by day): listed where nothing else is wrong with the row, with that day.
void appendNegativeHistories(TConnection& db, const std::unordered_map<Key, Totals, KeyHash>& totals,
                             ProjectIndex& projects, std::vector<TBalanceDifference>& out) {
    std::unordered_set<Key, KeyHash> listed;
    for (const auto& d : out)
        listed.insert(Key{projects.of(d.projectNo.toStdString()), d.itemNo});
    for (const TNegativeHistory& h : NegativeHistories(db)) {
        const Key key{projects.of(h.projectNo.toStdString()), h.itemNo};
        const auto t = totals.find(key);
        if (listed.count(key) || t == totals.end())
            continue;
        TBalanceDifference d;
        d.kind = DifferenceKind::NegativeHistory;
        d.in = t->second.in;
        d.out = t->second.out;
        d.stock = d.in - d.out;
        d.hasRow = t->second.hasRow;
        d.storedStock = t->second.storedStock;
        d.storedIn = t->second.storedIn;
        d.storedOut = t->second.storedOut;
        d.projectNo = h.projectNo;
        d.itemNo = h.itemNo;
        d.day = h.first.day;
        out.push_back(d);
    }
}

// The kind as listed: a negative history names its day.
QString listedKind(const TBalanceDifference& d) {
    return d.day.isEmpty() ? KindText(d.kind)
                           : KindText(d.kind) + QStringLiteral("（%1）").arg(d.day);
}

// What a REAL column is given for an exact balance.
QByteArray storedText(const TDecimal& value) {
    return value.roundedToSignificant(TDecimal::kStoredDigits).toString().toLatin1();
}

} // namespace

QString KindText(DifferenceKind kind) {
    switch (kind) {
    case DifferenceKind::Mismatch:
        return QStringLiteral("库存数不符");
    case DifferenceKind::MissingRow:
        return QStringLiteral("缺少库存记录");
    case DifferenceKind::NoMovements:
        return QStringLiteral("无出入库记录");
    case DifferenceKind::ItemDeleted:
        return QStringLiteral("物品已删除");
    case DifferenceKind::ProjectDeleted:
        return QStringLiteral("项目已删除");
    case DifferenceKind::NegativeStock:
        return QStringLiteral("库存为负");
    case DifferenceKind::NegativeHistory:
        return QStringLiteral("历史库存为负");
    }
    return QString();
}

bool Repairable(DifferenceKind kind) {
    return kind != DifferenceKind::ItemDeleted && kind != DifferenceKind::ProjectDeleted &&
           kind != DifferenceKind::NegativeStock && kind != DifferenceKind::NegativeHistory;
}

bool RepairableKindText(const QString& kindText) {
    for (DifferenceKind kind : {DifferenceKind::ItemDeleted, DifferenceKind::ProjectDeleted,
                                DifferenceKind::NegativeStock, DifferenceKind::NegativeHistory})
        if (kindText.startsWith(KindText(kind)))
            return false;
    return true;
}

std::vector<TBalanceDifference> CheckBalances(sqlite3* db, bool artefacts,
                                              const TRowProgress& progress) {
    TConnection file;
    file.attach(db);
    return CheckBalances(file, artefacts, progress);
}

void ApplyRebuild(sqlite3* db, const std::vector<TBalanceDifference>& differences) {
    TConnection file;
    file.attach(db);
    ApplyRebuild(file, differences);
}

void ListDifferences(sqlite3* db, const std::vector<TBalanceDifference>& differences) {
    TConnection file;
    file.attach(db);
    ListDifferences(file, differences);
}

std::vector<TBalanceDifference> CheckBalances(TConnection& db, bool artefacts,
                                              const TRowProgress& progress) {
    // On a server others write meanwhile: every table is read from one snapshot, else a
    // movement written between two reads would show as a difference.
    const bool snapshot = db.isServer() && !db.inTransaction();
    if (snapshot)
        db.exec(QStringLiteral("start transaction isolation level repeatable read read only"));
    struct EndSnapshot {
        TConnection& db;
        bool active;
        ~EndSnapshot() {
            if (active)
                try {
                    db.exec(QStringLiteral("rollback"));
                } catch (...) {
                }
        }
    } endSnapshot{db, snapshot};
    ProjectIndex projects;
    std::unordered_map<Key, Totals, KeyHash> totals;
    totals.reserve(1 << 16);
    sumMovements(db, "select SSHTBH, SSJCKXH, SSRKSL from StockStorage", true, projects, totals,
                 progress);
    sumMovements(db, "select SEHTBH, SEJCKXH, SECKSL from StockExport", false, projects, totals,
                 progress);
    {
        TableProgress counted(db, QStringLiteral("StockList"), progress);
        TStatement s(db, QStringLiteral("select SLHTBH, SLJCKXH, SLKCL, SLZRKL, SLZCKL from StockList"));
        while (s.step()) {
            counted.row();
            Totals& t = totals[Key{projects.of(s.text(0)), s.int64(1)}];
            t.hasRow = true;
            t.storedStock = s.real(2);
            t.storedIn = s.real(3);
            t.storedOut = s.real(4);
        }
        counted.done();
    }
    std::unordered_set<qint64> items;
    {
        TStatement s(db, QStringLiteral("select SBXH from StockBase"));
        while (s.step())
            items.insert(s.int64(0));
    }
    std::unordered_set<std::string> knownProjects;
    {
        TStatement s(db, QStringLiteral("select PIHTBH from ProjectInfo"));
        while (s.step())
            knownProjects.insert(s.text(0));
    }

    std::vector<TBalanceDifference> out;
    for (const auto& [key, t] : totals) {
        const bool projectGone = !knownProjects.count(projects.name(key.project));
        const bool itemGone = !items.count(key.item);
        const TDecimal stock = t.in - t.out;
        const double magnitude = std::max(std::fabs(t.in.toDouble()), std::fabs(t.out.toDouble()));
        const bool valuesDiffer = !t.hasRow || differs(t.storedStock, stock, magnitude) ||
                                  differs(t.storedIn, t.in, magnitude) ||
                                  differs(t.storedOut, t.out, magnitude);
        // Exactly equal is clean; artefacts are only rewritten by a rebuild that asked for them.
        // Exact means the very double the exact decimal is written as.
        const bool inexact = artefacts && t.hasRow && (t.storedStock != stock.toDouble() ||
                                                       t.storedIn != t.in.toDouble() ||
                                                       t.storedOut != t.out.toDouble());
        const bool negative = stock.isNegative();
        // A row whose totals went back to 0 without movements is as the operations leave it.
        if (!projectGone && !itemGone && !valuesDiffer && !negative && !(artefacts && inexact))
            continue;
        TBalanceDifference d;
        if (projectGone)
            d.kind = DifferenceKind::ProjectDeleted;
        else if (itemGone)
            d.kind = DifferenceKind::ItemDeleted;
        else if (!t.hasRow)
            d.kind = DifferenceKind::MissingRow;
        else if (!t.moved)
            d.kind = DifferenceKind::NoMovements;
        else if (valuesDiffer || (artefacts && inexact) || !negative)
            d.kind = DifferenceKind::Mismatch;
        else
            d.kind = DifferenceKind::NegativeStock;
        d.in = t.in;
        d.out = t.out;
        d.stock = stock;
        d.hasRow = t.hasRow;
        d.storedStock = t.storedStock;
        d.storedIn = t.storedIn;
        d.storedOut = t.storedOut;
        d.projectNo = QString::fromStdString(projects.name(key.project));
        d.itemNo = key.item;
        out.push_back(d);
    }
    appendNegativeHistories(db, totals, projects, out);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.projectNo != b.projectNo ? a.projectNo < b.projectNo : a.itemNo < b.itemNo;
    });
    return out;
}

namespace {

// The repaired balances on a server, in blocks of rows: one round trip per block, not per row
// (100,000 repaired rows would otherwise take many seconds). Missing rows go in through the
// block insert; existing ones are set from a list of values joined on item and project (typed
// and in the columns' collation, as parameters arrive untyped).
void rebuildInBlocks(TConnection& db, const std::vector<const TBalanceDifference*>& rows,
                     bool existing) {
    constexpr int kBlockRows = 500;
    constexpr int kWidth = 5;
    const QStringList columns{QStringLiteral("SLKCL"), QStringLiteral("SLZRKL"),
                              QStringLiteral("SLZCKL"), QStringLiteral("SLJCKXH"),
                              QStringLiteral("SLHTBH")};
    const auto statement = [&](int count) {
        if (!existing)
            return BlockInsert(QStringLiteral("StockList"), columns, count);
        QStringList tuples;
        for (int r = 0, p = 0; r < count; ++r, p += kWidth)
            tuples << QStringLiteral("(?%1::float8,?%2::float8,?%3::float8,?%4::bigint,?%5::text collate \"C\")")
                          .arg(p + 1).arg(p + 2).arg(p + 3).arg(p + 4).arg(p + 5);
        return QStringLiteral("update StockList set SLKCL=v.k, SLZRKL=v.i, SLZCKL=v.o from (values ") +
               tuples.join(QLatin1Char(',')) +
               QStringLiteral(") as v(k,i,o,item,project) where StockList.SLJCKXH=v.item and "
                              "StockList.SLHTBH=v.project");
    };
    BlockStatements blocks(db, kBlockRows, statement);
    for (size_t first = 0; first < rows.size(); first += kBlockRows) {
        const int count = int(std::min<size_t>(kBlockRows, rows.size() - first));
        TStatement& s = blocks.forRows(count);
        for (int r = 0; r < count; ++r) {
            const TBalanceDifference& d = *rows[first + size_t(r)];
            const int at = r * kWidth;
            s.bindText(at + 1, storedText(d.stock));
            s.bindText(at + 2, storedText(d.in));
            s.bindText(at + 3, storedText(d.out));
            s.bind(at + 4, d.itemNo);
            s.bind(at + 5, d.projectNo);
        }
        s.step();
    }
}

} // namespace

void ApplyRebuild(TConnection& db, const std::vector<TBalanceDifference>& differences) {
    if (db.isServer()) {
        std::vector<const TBalanceDifference*> existing, missing;
        for (const auto& d : differences)
            if (d.repairable())
                (d.hasRow ? existing : missing).push_back(&d);
        rebuildInBlocks(db, existing, true);
        rebuildInBlocks(db, missing, false);
        return;
    }
    TStatement update(db, QStringLiteral("update StockList set SLKCL=?1, SLZRKL=?2, SLZCKL=?3 "
                                         "where SLJCKXH=?4 and SLHTBH=?5"));
    TStatement insert(db, QStringLiteral("insert into StockList(SLKCL, SLZRKL, SLZCKL, SLJCKXH, "
                                         "SLHTBH) values(?1, ?2, ?3, ?4, ?5)"));
    for (const auto& d : differences) {
        if (!d.repairable())
            continue;
        TStatement& s = d.hasRow ? update : insert;
        s.reset();
        // Written as the exact decimal text: the column keeps it as the nearest REAL, which
        // reads back as that same text.
        const QByteArray values[] = {storedText(d.stock), storedText(d.in), storedText(d.out)};
        for (int i = 0; i < 3; ++i)
            s.bindText(1 + i, values[i]);
        s.bind(4, d.itemNo);
        s.bind(5, d.projectNo);
        s.step();
    }
}

void ListDifferences(TConnection& db, const std::vector<TBalanceDifference>& differences) {
    const QString table = Dialect::TempTable(db.engine(), QStringLiteral("KCHD"));
    const QString create = QStringLiteral(
        "create temp table KCHD(HDXH INTEGER PRIMARY KEY, HDLB TEXT, SLHTBH TEXT, "
        "SLJCKXH INTEGER, SLKCL REAL, SLZRKL REAL, SLZCKL REAL, JSKCL REAL, JSZRKL REAL, "
        "JSZCKL REAL)");
    db.exec(QStringLiteral("drop table if exists ") + table);
    db.exec(db.isServer() ? Dialect::ServerSchema(create) : create);
    const QStringList columns{QStringLiteral("HDLB"),   QStringLiteral("SLHTBH"),
                              QStringLiteral("SLJCKXH"), QStringLiteral("SLKCL"),
                              QStringLiteral("SLZRKL"),  QStringLiteral("SLZCKL"),
                              QStringLiteral("JSKCL"),   QStringLiteral("JSZRKL"),
                              QStringLiteral("JSZCKL")};
    // A file takes its rows one by one; a server in blocks, else every row is a round trip
    // (100,000 differences took 10 s).
    const size_t blockRows = db.isServer() ? 500 : 1;
    const int width = int(columns.size());
    BlockStatements blocks(db, int(blockRows),
                           [&](int rows) { return BlockInsert(table, columns, rows); });
    for (size_t first = 0; first < differences.size(); first += blockRows) {
        const size_t rows = std::min(blockRows, differences.size() - first);
        TStatement& insert = blocks.forRows(int(rows));
        for (size_t r = 0; r < rows; ++r) {
            const TBalanceDifference& d = differences[first + r];
            const int at = int(r) * width;
            insert.bind(at + 1, listedKind(d));
            insert.bind(at + 2, d.projectNo);
            insert.bind(at + 3, d.itemNo);
            const double stored[] = {d.storedStock, d.storedIn, d.storedOut};
            const TDecimal computed[] = {d.stock, d.in, d.out};
            for (int i = 0; i < 3; ++i) {
                if (d.hasRow)
                    insert.bind(at + 4 + i, stored[i]);
                else
                    insert.bindNull(at + 4 + i);
                insert.bindText(at + 7 + i, storedText(computed[i]));
            }
        }
        insert.step();
    }
}

QString DifferenceLine(const TBalanceDifference& d) {
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    QStringList fields{d.projectNo, QString::number(d.itemNo)};
    if (d.hasRow)
        fields << number(d.storedIn) << number(d.storedOut) << number(d.storedStock);
    else
        fields << QString() << QString() << QString();
    fields << d.in.toString() << d.out.toString() << d.stock.toString() << listedKind(d);
    return fields.join(QLatin1Char('\t'));
}

} // namespace Maintenance
