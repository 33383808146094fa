// The balance check: every balance row of every project compared with the movements behind
// it, and the rebuild of the rows that differ.
#include "UDM_Maintenance.h"

#include "MaintenanceStmt.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Maintenance {

using namespace detail;

namespace {

// Balances are compared as the program writes them: sums of decimal texts in doubles, so
// only a difference beyond rounding noise counts.
bool differs(double stored, double computed) {
    return std::fabs(stored - computed) > 1e-6 * std::max(1.0, std::fabs(computed));
}

// The general form the movement operations write balances in (15 significant digits).
double generalForm(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value,
                                       std::chars_format::general, 15);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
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
    double in = 0, out = 0;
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

void sumMovements(sqlite3* db, const char* sql, bool storageIn, ProjectIndex& projects,
                  std::unordered_map<Key, Totals, KeyHash>& totals) {
    Stmt s(db, sql);
    while (s.step()) {
        const int project = projects.of(s.text(0));
        Totals& t = totals[Key{project, sqlite3_column_int64(s.stmt, 1)}];
        (storageIn ? t.in : t.out) += sqlite3_column_double(s.stmt, 2);
        t.moved = true;
    }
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
    }
    return QString();
}

std::vector<TBalanceDifference> CheckBalances(sqlite3* db) {
    ProjectIndex projects;
    std::unordered_map<Key, Totals, KeyHash> totals;
    totals.reserve(1 << 16);
    sumMovements(db, "select SSHTBH, SSJCKXH, SSRKSL from StockStorage", true, projects, totals);
    sumMovements(db, "select SEHTBH, SEJCKXH, SECKSL from StockExport", false, projects, totals);
    {
        Stmt s(db, "select SLHTBH, SLJCKXH, SLKCL, SLZRKL, SLZCKL from StockList");
        while (s.step()) {
            Totals& t = totals[Key{projects.of(s.text(0)), sqlite3_column_int64(s.stmt, 1)}];
            t.hasRow = true;
            t.storedStock = sqlite3_column_double(s.stmt, 2);
            t.storedIn = sqlite3_column_double(s.stmt, 3);
            t.storedOut = sqlite3_column_double(s.stmt, 4);
        }
    }
    std::unordered_set<qint64> items;
    {
        Stmt s(db, "select SBXH from StockBase");
        while (s.step())
            items.insert(sqlite3_column_int64(s.stmt, 0));
    }
    std::unordered_set<std::string> knownProjects;
    {
        Stmt s(db, "select PIHTBH from ProjectInfo");
        while (s.step())
            knownProjects.insert(s.text(0));
    }

    std::vector<TBalanceDifference> out;
    for (const auto& [key, t] : totals) {
        const bool projectGone = !knownProjects.count(projects.name(key.project));
        const bool itemGone = !items.count(key.item);
        const bool valuesDiffer = !t.hasRow || differs(t.storedStock, t.in - t.out) ||
                                  differs(t.storedIn, t.in) || differs(t.storedOut, t.out);
        // A row whose totals went back to 0 without movements is as the operations leave it.
        if (!projectGone && !itemGone && !valuesDiffer)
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
        else
            d.kind = DifferenceKind::Mismatch;
        // Rounded as the movement operations write them, without the sums' binary noise.
        d.in = generalForm(t.in);
        d.out = generalForm(t.out);
        d.stock = generalForm(t.in - t.out);
        d.hasRow = t.hasRow;
        d.storedStock = t.storedStock;
        d.storedIn = t.storedIn;
        d.storedOut = t.storedOut;
        d.projectNo = QString::fromStdString(projects.name(key.project));
        d.itemNo = key.item;
        out.push_back(d);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.projectNo != b.projectNo ? a.projectNo < b.projectNo : a.itemNo < b.itemNo;
    });
    return out;
}

void ApplyRebuild(sqlite3* db, const std::vector<TBalanceDifference>& differences) {
    Stmt update(db, "update StockList set SLKCL=?1, SLZRKL=?2, SLZCKL=?3 "
                    "where SLJCKXH=?4 and SLHTBH=?5");
    Stmt insert(db, "insert into StockList(SLKCL, SLZRKL, SLZCKL, SLJCKXH, SLHTBH) "
                    "values(?1, ?2, ?3, ?4, ?5)");
    for (const auto& d : differences) {
        if (!d.repairable())
            continue;
        Stmt& s = d.hasRow ? update : insert;
        sqlite3_reset(s.stmt);
        sqlite3_bind_double(s.stmt, 1, d.stock);
        sqlite3_bind_double(s.stmt, 2, d.in);
        sqlite3_bind_double(s.stmt, 3, d.out);
        sqlite3_bind_int64(s.stmt, 4, d.itemNo);
        const QByteArray project = d.projectNo.toUtf8();
        sqlite3_bind_text(s.stmt, 5, project.constData(), int(project.size()), SQLITE_TRANSIENT);
        s.step();
    }
}

void ListDifferences(sqlite3* db, const std::vector<TBalanceDifference>& differences) {
    for (const char* sql :
         {"drop table if exists temp.KCHD",
          "create temp table KCHD(HDXH INTEGER PRIMARY KEY, HDLB TEXT, SLHTBH TEXT, "
          "SLJCKXH INTEGER, SLKCL REAL, SLZRKL REAL, SLZCKL REAL, JSKCL REAL, JSZRKL REAL, "
          "JSZCKL REAL)"}) {
        Stmt s(db, sql);
        s.step();
    }
    Stmt insert(db, "insert into temp.KCHD(HDLB, SLHTBH, SLJCKXH, SLKCL, SLZRKL, SLZCKL, "
                    "JSKCL, JSZRKL, JSZCKL) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (const auto& d : differences) {
        sqlite3_reset(insert.stmt);
        const QByteArray kind = KindText(d.kind).toUtf8();
        const QByteArray project = d.projectNo.toUtf8();
        sqlite3_bind_text(insert.stmt, 1, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.stmt, 2, project.constData(), int(project.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.stmt, 3, d.itemNo);
        const double stored[] = {d.storedStock, d.storedIn, d.storedOut};
        const double computed[] = {d.stock, d.in, d.out};
        for (int i = 0; i < 3; ++i) {
            if (d.hasRow)
                sqlite3_bind_double(insert.stmt, 4 + i, stored[i]);
            else
                sqlite3_bind_null(insert.stmt, 4 + i);
            sqlite3_bind_double(insert.stmt, 7 + i, computed[i]);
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
    fields << number(d.in) << number(d.out) << number(d.stock);
    return fields.join(QLatin1Char('\t'));
}

} // namespace Maintenance
