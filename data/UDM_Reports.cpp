// Reports on the movements as stored: the item ledger, the period summary and the day's
// documents. Quantities are added as exact decimals in the program (the engine's sum() is a
// binary one). The ledger's rows go straight into its result; the summary's through a
// temporary table, so that the catalogue's columns and the name search join them.
#include "UDM_Reports.h"

#include "MaintenanceStmt.h"
#include "MovementTables.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_Costs.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

using Maintenance::detail::QuantityAt;

namespace {

// A quantity text as the server's exact numeric. Every write stores a checked number, so a
// plain cast: a text that is none (typed in with psql) fails the report rather than counting
// as 0, and a pattern test of every row cost more than the whole rest of the summary.
QString ServerQuantity(const QString& column) {
    // The column is given as a placeholder and renamed later: part() passes "$QTY", which yields
    // "$QTY::numeric", and sql() then turns that into the table's quantity column cast to numeric.
    return QStringLiteral("%1::numeric").arg(column);
}
} // namespace
using Stmt = TStatement;

// The one format every day text is parsed and written in, so that bound bounds compare with stored
// dates as text.
const QString kDay = QStringLiteral("yyyy-MM-dd");

// Fills a statement pattern with one movement table's names, so a single pattern serves both the
// storage-in and the export-out table. The pattern is read as Latin-1, which is why part()
// converts its text with toLatin1. No placeholder is a prefix of another, so the order of the
// replacements does not matter.
QString sql(const char* pattern, const TMovementTable& t) {
    QString s = QString::fromLatin1(pattern);
    const std::pair<const char*, const char*> names[] = {
        {"$KEY", t.key},         {"$ITEM", t.item},       {"$QTY", t.quantity},
        {"$DATE", t.date},       {"$PRJ", t.project},     {"$REMARK", t.remark},
        {"$VIEW", t.view},       {"$TABLE", t.table}};
    for (const auto& [from, to] : names)
        s.replace(QLatin1String(from), QLatin1String(to));
    return s;
}

void bind(Stmt& s, int index, const QString& value) { s.bind(index, value); }

// Stored REAL columns take the exact decimal's text (15 digits, what they keep exactly).
QString textAt(const Stmt& s, int column) {
    // NULL gives a null QString, which stays distinct from an empty text; the summary's text()
    // turns such a null back into a null cell.
    return s.isNull(column) ? QString() : s.qtext(column);
}

// Any text that does not parse as a day throws, and the read fails. A valid day is written back in
// the same format, so every bound has one form.
QString checkedDay(const QString& day) {
    const QDate date = QDate::fromString(day, kDay);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("“%1”不是有效的日期").arg(day));
    return date.toString(kDay);
}

// Everything stored before the next day belongs to the range: a date with a time included.
QString dayAfter(const QString& day) {
    // For example, "2024-12-31" gives "2025-01-01". A stored "2024-12-31 18:00" is less than that
    // text, so it still falls within a range ending on the 31st.
    return QDate::fromString(checkedDay(day), kDay).addDays(1).toString(kDay);
}

void run(TConnection& db, const QString& statement) { db.exec(statement); }

// The first record number of a kind's day in the project, remembered per day. A day may hold a
// million records: it is found per distinct stored date text of the day (usually one, more when
// times were stored), each an index lookup, never a walk over the day's records.
class DayNumbers {
public:
    // The three statements are prepared once per object and reset for each use, so a whole ledger
    // run reuses them.
    DayNumbers(TConnection& db, const TMovementTable& t, const QString& projectNo)
        : m_firstDate(db, sql("select min($DATE) from $TABLE where $PRJ=?1 and $DATE>=?2 and "
                              "$DATE<?3",
                              t)),
          m_nextDate(db, sql("select min($DATE) from $TABLE where $PRJ=?1 and $DATE>?2 and "
                             "$DATE<?3",
                             t)),
          m_firstOfDate(db, sql("select min($KEY) from $TABLE where $PRJ=?1 and $DATE=?2", t)),
          m_project(projectNo) {}
    // Walks the distinct stored date texts of the day in ascending order and takes the smallest
    // key among them. For example, with dates "2024-11-05" (smallest key 12) and "2024-11-05
    // 08:30" (smallest key 9), the first step finds "2024-11-05" and 12. The next step finds
    // "2024-11-05 08:30" and 9, so the result is 9. A third step finds nothing.
    qint64 first(const QString& day) {
        auto it = m_known.find(day);
        if (it != m_known.end())
            return it->second;
        // This also checks the day: a text that is no valid day throws here.
        const QString end = dayAfter(day);
        qint64 number = 0;
        QString date = day;
        // Only the first pass looks for dates at or after the day; later passes look for the next
        // greater date text.
        for (Stmt* step = &m_firstDate;; step = &m_nextDate) {
            step->reset();
            bind(*step, 1, m_project);
            bind(*step, 2, date);
            bind(*step, 3, end);
            // min() over no rows still returns one row, with NULL, so the NULL ends the walk.
            if (!step->step() || step->isNull(0))
                break;
            date = textAt(*step, 0);
            m_firstOfDate.reset();
            bind(m_firstOfDate, 1, m_project);
            bind(m_firstOfDate, 2, date);
            if (m_firstOfDate.step()) {
                const qint64 candidate = m_firstOfDate.int64(0);
                // 0 stands for none found yet, so the first candidate is always taken.
                if (number == 0 || candidate < number)
                    number = candidate;
            }
        }
        // A day with no records is remembered as 0 as well; DocumentNumber then ends in "-0".
        m_known.emplace(day, number);
        return number;
    }

private:
    Stmt m_firstDate;
    Stmt m_nextDate;
    Stmt m_firstOfDate;
    QString m_project;
    // Results keyed by the day text, so each day is looked up once per object.
    std::map<QString, qint64> m_known;
};

// One movement inside the range, with the flag telling a storage-in from an export-out.
struct LedgerMove {
    QString date;
    qint64 number;
    TDecimal quantity;
    QString remark;
    bool in;
};

// The item's movements of one kind: summed before the range and after it, listed within it.
void readMoves(TConnection& db, const TMovementTable& t, const QString& projectNo, qint64 item,
               const QString& from, const QString& toExclusive, TDecimal& before,
               TDecimal& after, std::vector<LedgerMove>& within) {
    // The rows come in date then key order, which the merge in Read_ItemLedger relies on.
    Stmt s(db, sql("select $KEY, $DATE, $QTY, $REMARK from $TABLE where $PRJ=?1 and $ITEM=?2 "
                   "order by $DATE, $KEY",
                   t));
    bind(s, 1, projectNo);
    s.bind(2, item);
    // The bounds are converted once, so each row is compared as raw bytes without decoding. For a
    // range from "2024-11-01" to the exclusive "2024-12-01": "2024-10-31" counts as before,
    // "2024-11-30 23:59" as within, and "2024-12-01" as after.
    const QByteArray fromUtf8 = from.toUtf8(), toUtf8 = toExclusive.toUtf8();
    // Dates and remarks repeat row after row: equal texts share one string.
    QByteArray lastDate, lastRemark;
    QString date, remark;
    while (s.step()) {
        const std::string rawDate = s.text(1);
        // The view points into rawDate, and that text lives only for this pass of the loop;
        // lastDate keeps its own copy.
        const QByteArrayView dateBytes(rawDate.data(), qsizetype(rawDate.size()));
        const TDecimal quantity = QuantityAt(s, 2);
        if (dateBytes < fromUtf8) {
            before += quantity;
        } else if (dateBytes >= toUtf8) {
            after += quantity;
        } else {
            // The null test covers the first row. lastDate starts empty, so an empty stored date
            // would otherwise match it and leave the date null.
            if (date.isNull() || dateBytes != lastDate) {
                lastDate = dateBytes.toByteArray();
                date = QString::fromUtf8(lastDate);
            }
            const std::string rawRemark = s.text(3);
            const QByteArrayView remarkBytes(rawRemark.data(), qsizetype(rawRemark.size()));
            if (remark.isNull() || remarkBytes != lastRemark) {
                lastRemark = remarkBytes.toByteArray();
                remark = QString::fromUtf8(lastRemark);
            }
            within.push_back({date, s.int64(0), quantity, remark, t.storageIn});
        }
    }
}

constexpr auto field = &FieldDef::Computed;

// Adds a column of the opened list as exact decimals, reading its stored text and skipping NULL
// cells. The server summary's totals are therefore the sums of the rows it shows.
TDecimal totalOf(const TQuery& q, const char* field) {
    const int column = q.FieldIndex(QLatin1String(field));
    TDecimal total;
    for (int row = 0; row < q.RecordCount(); ++row)
        if (!q.Value(row, column).isNull())
            total += TDecimal::parseStored(q.ValueText(row, column));
    return total;
}

} // namespace

QString TReportData::DocumentNumber(bool storageIn, const QString& day, qint64 firstRecordNo) {
    // For example, day "2024-11-05 08:30" with record 12 of a storage-in gives "RK20241105-12".
    // Only the first ten characters are used, and their dashes are removed.
    QString digits = day.left(10);
    digits.remove(QLatin1Char('-'));
    return (storageIn ? QStringLiteral("RK") : QStringLiteral("CK")) + digits +
           QLatin1Char('-') + QString::number(firstRecordNo);
}

std::optional<TReportData::TReportTotals>
TReportData::Read_ItemLedger(TQuery& list, const QString& projectNo, const QString& itemNo,
                             const QString& from, const QString& to) {
    TReportTotals totals;
    const auto failure = attempt([&] {
        list.Close();
        TConnection& db = ASQLite3DB;
        // Qt's toLongLong gives 0 for a text that is no number, and an item 0 matches no
        // movements.
        const qint64 item = BareNumber(itemNo).toLongLong();
        // The range end is made exclusive: every stored date of the day "to" sorts before the next
        // day, so "to" is included.
        const QString first = checkedDay(from), toExclusive = dayAfter(to);
        TDecimal inBefore, outBefore, inAfter, outAfter;
        std::vector<LedgerMove> moves, outs;
        readMoves(db, kStorageInTable, projectNo, item, first, toExclusive, inBefore, inAfter, moves);
        readMoves(db, kExportOutTable, projectNo, item, first, toExclusive, outBefore, outAfter, outs);
        // Both lists are in date order: a day's storage-ins come before its export-outs.
        const size_t ins = moves.size();
        moves.insert(moves.end(), outs.begin(), outs.end());
        // inplace_merge is stable and compares only the day, so on one day every storage-in comes
        // before every export-out. Within each kind, the date and key order of readMoves stays.
        // For example, a storage-in at 10:00 comes before an export-out at 08:00 on the same day.
        std::inplace_merge(moves.begin(), moves.begin() + ptrdiff_t(ins), moves.end(),
                           [](const LedgerMove& a, const LedgerMove& b) {
                               return QStringView(a.date).left(10) < QStringView(b.date).left(10);
                           });
        totals.opening = inBefore - outBefore;
        totals.later = inAfter - outAfter;

        // The rows go straight into the ledger's result: a temporary table in between cost
        // more than reading the movements.
        std::vector<FieldDef> fields{
            field("TZXH", "INTEGER", FieldType::Integer), field("RQ", "TEXT", FieldType::Text),
            field("LB", "TEXT", FieldType::Text),         field("DJH", "TEXT", FieldType::Text),
            field("XH", "INTEGER", FieldType::Integer),   field("RKSL", "REAL", FieldType::Float),
            field("CKSL", "REAL", FieldType::Float),      field("JCSL", "REAL", FieldType::Float),
            field("BZ", "TEXT", FieldType::Text),         field("RKJE", "REAL", FieldType::Float),
            field("CKJE", "REAL", FieldType::Float),      field("JCJE", "REAL", FieldType::Float)};
        // Amounts at the moving average, walked over all of the item's movements.
        const std::vector<Costs::TMove> costed = Costs::ReadMoves(*this, projectNo, QString::number(item));
        const Costs::TPeriodAmounts value = Costs::PeriodAmounts(costed, first, checkedDay(to));
        // The sign keeps the two kinds apart: storage-in 5 is stored under key 5 and export-out 5
        // under key -5.
        std::unordered_map<qint64, TDecimal> amountOf; // storage-ins by number, export-outs by -number
        for (size_t i = 0; i < costed.size(); ++i)
            amountOf[costed[i].in ? costed[i].no : -costed[i].no] = value.amounts[i];
        totals.openingAmount = value.opening;
        // The running amount starts at the value before the range; each row then adds its amount
        // in or subtracts its amount out.
        TDecimal worth = value.opening;
        TCellStore cells = list.TakeCells();
        qint64 rowNo = 0;
        // As a stored REAL column keeps it: the exact decimal's 15 digits.
        const auto quantity = [](const TDecimal* value) {
            return value ? QVariant(value->storedDouble()) : QVariant();
        };
        const QString inKind = QStringLiteral("入库"), outKind = QStringLiteral("出库");
        // Pushes exactly twelve cells per row, in the order of the fields above; the two must
        // change together.
        auto add = [&](const QString& date, const QString& kind, const QString& document,
                       qint64 number, const TDecimal* in, const TDecimal* out,
                       const TDecimal& balance, const QString& remark, const TDecimal* amount) {
            cells.emplace_back(++rowNo);
            cells.emplace_back(date);
            cells.emplace_back(kind);
            cells.emplace_back(document);
            // A number of 0, as on the opening row, leaves the cell empty.
            cells.emplace_back(number ? QVariant(number) : QVariant());
            cells.emplace_back(quantity(in));
            cells.emplace_back(quantity(out));
            cells.emplace_back(quantity(&balance));
            cells.emplace_back(remark);
            // The amount goes only into the column of the row's kind. The opening row passes
            // neither kind, so both amount cells stay empty.
            cells.emplace_back(in && amount ? quantity(amount) : QVariant());
            cells.emplace_back(out && amount ? quantity(amount) : QVariant());
            // worth is captured by reference, so each row shows the running amount after its own
            // move has been added.
            cells.emplace_back(quantity(&worth));
        };
        TDecimal balance = totals.opening;
        add(first, QStringLiteral("期初结存"), QString(), 0, nullptr, nullptr, balance, QString(), nullptr);
        // One cache per kind, since storage-ins and export-outs number their days separately.
        DayNumbers inDays(db, kStorageInTable, projectNo), outDays(db, kExportOutTable, projectNo);
        QString lastDay, lastDocument;
        bool lastIn = false;
        for (const LedgerMove& m : moves) {
            const QStringView day = QStringView(m.date).left(10);
            if (m.in) {
                totals.in += m.quantity;
                balance += m.quantity;
            } else {
                totals.out += m.quantity;
                balance -= m.quantity;
            }
            // A day's rows of one kind share their document number: made once per run.
            if (day != lastDay || m.in != lastIn || lastDocument.isEmpty()) {
                lastDay = day.toString();
                lastDocument =
                    DocumentNumber(m.in, lastDay, (m.in ? inDays : outDays).first(lastDay));
                lastIn = m.in;
            }
            const auto found = amountOf.find(m.in ? m.number : -m.number);
            // A movement without a computed amount counts as a default TDecimal, the same value
            // every total here starts from.
            const TDecimal amount = found == amountOf.end() ? TDecimal() : found->second;
            (m.in ? totals.inAmount : totals.outAmount) += amount;
            worth += m.in ? amount : -amount;
            add(m.date, m.in ? inKind : outKind, lastDocument, m.number,
                m.in ? &m.quantity : nullptr, m.in ? nullptr : &m.quantity, balance, m.remark, &amount);
        }
        // The closing values and the row count leave out the opening row.
        totals.closing = balance;
        totals.closingAmount = worth;
        totals.rows = int(moves.size());
        list.OpenRows(std::move(fields), std::move(cells));
    });
    if (failure) {
        // The failure is shown with the report's message, and the caller gets no totals.
        ReportFailure(QStringLiteral("Read_ItemLedger"), QStringLiteral("物品台账读取数据错误！"),
                      *failure);
        return std::nullopt;
    }
    return totals;
}

std::optional<TReportData::TReportTotals>
TReportData::Read_PeriodSummary(TQuery& list, const QString& projectNo, const QString& from,
                                const QString& to, const TListSearch& search) {
    TReportTotals totals;
    const auto failure = attempt([&] {
        list.Close();
        TConnection& db = ASQLite3DB;
        const QString first = checkedDay(from), toExclusive = dayAfter(to);
        // The search as a condition on catalogue columns, applied to StockBase in both branches.
        const QString condition = SearchCondition(search);
        // Amounts at the moving average: every item's movements of the project walked once.
        const QString last = checkedDay(to);
        std::unordered_map<qint64, Costs::TPeriodAmounts> worth;
        for (auto& [item, moves] : Costs::ReadProjectMoves(*this, projectNo)) {
            Costs::TPeriodAmounts a = Costs::PeriodAmounts(moves, first, last);
            // Only the period's totals are kept per item; the per-movement amounts are dropped.
            a.amounts.clear();
            worth.emplace(item, std::move(a));
        }
        const auto worthOf = [&](qint64 item) {
            const auto it = worth.find(item);
            // An item with no costed movements gets empty amounts.
            return it == worth.end() ? Costs::TPeriodAmounts{} : it->second;
        };
        if (db.isServer()) {
            // The server sums exactly (numeric) where the rows are: sending a million movements
            // to be added up here took longer than the file's whole summary.
            const auto part = [](const TMovementTable& t) {
                const QString q = ServerQuantity(QStringLiteral("$QTY")), zero = QStringLiteral("0");
                const QString pattern =
                    QStringLiteral("select $ITEM as item, case when $DATE<?2 then %1 else 0 end as o, "
                                   "case when $DATE>=?2 then %2 else 0 end as i, case when "
                                   "$DATE>=?2 then %3 else 0 end as x, $DATE>=?2 as moved from "
                                   "$TABLE where $PRJ=?1 and $DATE<?3")
                        .arg(t.storageIn ? q : QStringLiteral("-") + q, t.storageIn ? q : zero,
                             t.storageIn ? zero : q);
                return sql(pattern.toLatin1().constData(), t);
            };
            const QString table = Dialect::TempTable(db.engine(), QStringLiteral("RPT_SFC"));
            // Dropped first, so a table left from an earlier summary in the session cannot add its
            // rows.
            run(db, QStringLiteral("drop table if exists ") + table);
            run(db, Dialect::ServerSchema(QStringLiteral(
                        "create temp table RPT_SFC(JCKXH INTEGER PRIMARY KEY, QCJC REAL, BQRK "
                        "REAL, BQCK REAL, QMJC REAL, QCJE REAL, BQRKJE REAL, BQCKJE REAL, QMJE "
                        "REAL)")));
            // Sums per item as exact numerics, converted to float8 only when stored. Items are
            // kept if they moved within the range or hold a non-zero opening balance, the same
            // rule the file branch uses.
            Stmt insert(db, QStringLiteral("insert into ") + table +
                                QStringLiteral("(JCKXH, QCJC, BQRK, BQCK, QMJC) select item, "
                                               "o::float8, i::float8, x::float8, (o+i-x)::float8 "
                                               "from (select item, sum(o) as o, sum(i) as i, "
                                               "sum(x) as x, bool_or(moved) as moved from (") +
                                part(kStorageInTable) + QStringLiteral(" union all ") +
                                part(kExportOutTable) +
                                QStringLiteral(") m group by item) g where moved or o<>0"));
            bind(insert, 1, projectNo);
            bind(insert, 2, first);
            bind(insert, 3, toExclusive);
            insert.step();
            Stmt amounts(db, QStringLiteral("update ") + table +
                                 QStringLiteral(" set QCJE=?2, BQRKJE=?3, BQCKJE=?4, QMJE=?5 where JCKXH=?1"));
            // Each costed item's amounts are written to its row. An item the insert left out
            // updates nothing, and a row without costed movements keeps NULL amounts.
            for (const auto& [item, a] : worth) {
                amounts.reset();
                amounts.bind(1, item);
                int index = 2;
                for (const TDecimal* v : {&a.opening, &a.in, &a.out, &a.closing})
                    amounts.bind(index++, v->storedDouble());
                amounts.step();
            }
            list.setSQL(QStringLiteral("select S.JCKXH as SBXH, B.SBMC, B.SBGG, B.SBDW, S.QCJC, "
                                       "S.BQRK, S.BQCK, S.QMJC, S.QCJE, S.BQRKJE, S.BQCKJE, S.QMJE from ") +
                        table + QStringLiteral(" S left join StockBase B on B.SBXH=S.JCKXH ") +
                        (condition.isEmpty() ? QString() : QStringLiteral("where ") + condition) +
                        QStringLiteral(" order by S.JCKXH"));
            list.Open();
            // The totals are re-added from the opened rows, so they match what the list shows.
            totals.opening = totalOf(list, "QCJC");
            totals.in = totalOf(list, "BQRK");
            totals.out = totalOf(list, "BQCK");
            totals.closing = totalOf(list, "QMJC");
            totals.openingAmount = totalOf(list, "QCJE");
            totals.inAmount = totalOf(list, "BQRKJE");
            totals.outAmount = totalOf(list, "BQCKJE");
            totals.closingAmount = totalOf(list, "QMJE");
        } else {
            // The sums stay exact decimals from the movements to the totals; the rows go
            // straight into the list, as the ledger's do, with no table and no transaction.
            struct Sums {
                TDecimal opening, in, out;
                bool moved = false;
            };
            std::unordered_map<qint64, Sums> items;
            // Reserves 16384 buckets up front for the items of the project.
            items.reserve(1 << 14);
            for (const TMovementTable* t : {&kStorageInTable, &kExportOutTable}) {
                const bool in = t->storageIn;
                Stmt s(db, sql("select $ITEM, case when $DATE<?2 then 1 else 0 end, $QTY from "
                               "$TABLE where $PRJ=?1 and $DATE<?3",
                               *t));
                bind(s, 1, projectNo);
                bind(s, 2, first);
                bind(s, 3, toExclusive);
                while (s.step()) {
                    // The first row of an item creates its entry with zero sums.
                    Sums& sums = items[s.int64(0)];
                    const TDecimal quantity = QuantityAt(s, 2);
                    if (s.int64(1))
                        sums.opening += in ? quantity : -quantity;
                    else {
                        (in ? sums.in : sums.out) += quantity;
                        sums.moved = true;
                    }
                }
            }
            std::vector<qint64> listed;
            for (const auto& [item, sums] : items)
                if (sums.moved || !sums.opening.isZero())
                    listed.push_back(item);
            // Item order, the same order as the server branch's "order by S.JCKXH".
            std::sort(listed.begin(), listed.end());
            // The listed items' names; a search keeps only the items it finds, as its join did.
            struct Named {
                QString name, model, unit;
            };
            std::unordered_map<qint64, Named> names;
            names.reserve(listed.size());
            {
                Stmt s(db, QStringLiteral("select SBXH, SBMC, SBGG, SBDW from StockBase") +
                               (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition));
                while (s.step())
                    if (items.count(s.int64(0)))
                        names[s.int64(0)] = {textAt(s, 1), textAt(s, 2), textAt(s, 3)};
            }
            std::vector<FieldDef> fields{
                field("SBXH", "INTEGER", FieldType::Integer), field("SBMC", "TEXT", FieldType::Text),
                field("SBGG", "TEXT", FieldType::Text),       field("SBDW", "TEXT", FieldType::Text),
                field("QCJC", "REAL", FieldType::Float),      field("BQRK", "REAL", FieldType::Float),
                field("BQCK", "REAL", FieldType::Float),      field("QMJC", "REAL", FieldType::Float),
                field("QCJE", "REAL", FieldType::Float),      field("BQRKJE", "REAL", FieldType::Float),
                field("BQCKJE", "REAL", FieldType::Float),    field("QMJE", "REAL", FieldType::Float)};
            TCellStore cells = list.TakeCells();
            const auto text = [](const QString& value) { return value.isNull() ? QVariant() : QVariant(value); };
            for (qint64 item : listed) {
                const auto named = names.find(item);
                // With a search, items it did not find are left out. Without one, an item missing
                // from StockBase is still listed, with empty names.
                if (!condition.isEmpty() && named == names.end())
                    continue;
                const Sums& sums = items[item];
                const TDecimal closing = sums.opening + sums.in - sums.out;
                cells.emplace_back(item);
                cells.emplace_back(named == names.end() ? QVariant() : text(named->second.name));
                cells.emplace_back(named == names.end() ? QVariant() : text(named->second.model));
                cells.emplace_back(named == names.end() ? QVariant() : text(named->second.unit));
                // As the REAL column of the table before kept them: the exact decimal's 15 digits.
                for (const TDecimal* value : {&sums.opening, &sums.in, &sums.out, &closing})
                    cells.emplace_back(value->storedDouble());
                // Each row's quantities are rounded as their stored REAL cell keeps them, so the
                // totals equal the sum of the shown values.
                totals.opening += sums.opening.roundedToSignificant(TDecimal::kStoredDigits);
                totals.in += sums.in.roundedToSignificant(TDecimal::kStoredDigits);
                totals.out += sums.out.roundedToSignificant(TDecimal::kStoredDigits);
                totals.closing += closing.roundedToSignificant(TDecimal::kStoredDigits);
                const Costs::TPeriodAmounts a = worthOf(item);
                for (const TDecimal* value : {&a.opening, &a.in, &a.out, &a.closing})
                    cells.emplace_back(value->storedDouble());
                totals.openingAmount += a.opening;
                totals.inAmount += a.in;
                totals.outAmount += a.out;
                totals.closingAmount += a.closing;
            }
            list.OpenRows(std::move(fields), std::move(cells));
        }
        totals.rows = list.RecordCount();
        // A list with zero or one row keeps oneUnit true. The walk stops at the first row whose
        // unit text differs from the first row's.
        const int unit = list.FieldIndex(QStringLiteral("SBDW"));
        for (int row = 1; row < totals.rows && totals.oneUnit; ++row)
            totals.oneUnit = list.ValueText(row, unit) == list.ValueText(0, unit);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_PeriodSummary"),
                      QStringLiteral("收发存汇总读取数据错误！"), *failure);
        return std::nullopt;
    }
    return totals;
}

std::optional<std::vector<TReportData::TDocumentLine>>
TReportData::Read_DayDocument(bool storageIn, const QString& recordNo, QString* day) {
    std::vector<TDocumentLine> lines;
    const TMovementTable& t = storageIn ? kStorageInTable : kExportOutTable;
    const auto failure = attempt([&] {
        TConnection& db = ASQLite3DB;
        // The record supplies the day and the project; the slip then lists every movement of that
        // project on that day.
        Stmt record(db, sql("select $DATE, $PRJ from $TABLE where $KEY=?1", t));
        record.bind(1, BareNumber(recordNo).toLongLong());
        if (!record.step())
            throw TAppError(QStringLiteral("记录“%1”已不存在").arg(recordNo));
        // Only the day part is kept, so records with a time on the same day join the slip.
        const QString date = textAt(record, 0).left(10), projectNo = textAt(record, 1);
        // Reads from the table's view, which supplies the catalogue columns SBMC, SBGG and SBDW
        // next to the movement's own.
        Stmt s(db, sql("select $KEY, SBMC, SBGG, SBDW, $QTY, $REMARK from $VIEW where $PRJ=?1 "
                       "and $DATE>=?2 and $DATE<?3 order by $KEY",
                       t));
        bind(s, 1, projectNo);
        bind(s, 2, date);
        bind(s, 3, dayAfter(date));
        while (s.step())
            lines.push_back({s.int64(0), textAt(s, 1), textAt(s, 2),
                             textAt(s, 3), textAt(s, 4), textAt(s, 5)});
        // The day is written only after every line was read; on failure *day stays as it was.
        if (day)
            *day = date;
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_DayDocument"), QStringLiteral("读取数据错误！"),
                      *failure);
        return std::nullopt;
    }
    return lines;
}
