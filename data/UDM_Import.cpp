// The catalogue's batch import from a workbook: the preview of what each row will do, the
// inserts in one transaction, and the undo of the last import (tables ImportBatch and
// ImportBatchItem, see UDM_Schema.cpp).
#include "UDM_Catalogue.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UPublic.h"

#include <QDateTime>
#include <QSet>
#include <vector>

namespace {

// One statement prepared once and run for every row: the import's checks and inserts bind
// their values, so quotes and commas in cells are stored exactly and nothing is re-parsed.
class Prepared {
public:
    Prepared(TConnection& db, const QString& sql) : m_stmt(db, sql) {}

    void bind(int index, const QByteArray& utf8) { m_stmt.bindText(index, utf8); }
    void bind(int index, qint64 value) { m_stmt.bind(index, value); }

    // Steps once: true for a row, false when done. shown() gives the statement a failure
    // names (with the row's values); it is built only then.
    template <typename Shown>
    bool step(Shown&& shown) {
        try {
            return m_stmt.step();
        } catch (const TDbError& e) {
            QString message = e.text();
            const QString tail = QStringLiteral("\n\n") + m_stmt.sql();
            if (message.endsWith(tail))
                message.chop(tail.size());
            m_stmt.reset();
            throw TDbError(message, shown(), e.sqlState());
        }
    }
    bool step() { return m_stmt.step(); }
    void reset() { m_stmt.reset(); }
    qint64 columnInt(int column) { return m_stmt.int64(column); }
    QString columnText(int column) { return m_stmt.qtext(column); }

private:
    TStatement m_stmt;
};

// The smallest positive numbers the catalogue does not hold yet, one after another, from one
// ordered read of the numbers in use: linear in the catalogue, whatever the count of rows.
class FreeNumbers {
public:
    explicit FreeNumbers(TConnection& db) {
        Prepared used(db, QStringLiteral("select SBXH from StockBase where SBXH>0 order by SBXH"));
        while (used.step())
            m_used.push_back(used.columnInt(0));
    }
    qint64 next() {
        while (m_pos < m_used.size() && m_used[m_pos] <= m_candidate) {
            if (m_used[m_pos] == m_candidate)
                ++m_candidate;
            ++m_pos;
        }
        return m_candidate++;
    }

private:
    std::vector<qint64> m_used;
    size_t m_pos = 0;
    qint64 m_candidate = 1;
};

constexpr int kProgressEvery = 500;

QString itemKey(const QString& name, const QString& model, const QString& unit) {
    return name + QChar(0x1F) + model + QChar(0x1F) + unit;
}

// The import records live in tables added after the delivered schema; a file that has not got
// them yet (a restore just made it anew) imports without them, and has nothing to undo.
bool hasImportRecords(TConnection& db) {
    return Dialect::HasTable(db, QStringLiteral("ImportBatch")) &&
           Dialect::HasTable(db, QStringLiteral("ImportBatchItem"));
}

// An item as "name 规格 unit" in a message.
QString itemText(const QString& name, const QString& model, const QString& unit) {
    return QStringLiteral("%1 %2 %3").arg(name, model, unit);
}

} // namespace

QString TCatalogueData::Preview_JCKPL(const CellReader& cell, int rowCount, int columnCount,
                                  TImportPlan& plan) {
    plan = {};
    const auto failure = attempt([&] {
        TImportColumns columns;
        const QString refusal = FindImportHeading(cell, rowCount, columnCount, columns);
        if (!refusal.isEmpty())
            throw TAppError(refusal);
        // The catalogue's items in memory: one read, then a lookup per row.
        QSet<QString> known;
        Prepared items(ASQLite3DB, QStringLiteral("select SBMC,SBGG,SBDW from StockBase"));
        while (items.step())
            known.insert(itemKey(items.columnText(0), items.columnText(1), items.columnText(2)));
        plan = ClassifyImportRows(cell, rowCount, columns,
                                  [&](const QString& name, const QString& model,
                                      const QString& unit) {
                                      return known.contains(itemKey(name, model, unit));
                                  });
    });
    if (failure) {
        plan = {};
        return *failure;
    }
    return QString();
}

QString TCatalogueData::Import_JCKPL(const CellReader& cell, int& added,
                                 const std::function<void(int rowsDone)>& progress) {
    added = 0;
    std::vector<TImportRow> rows;
    const auto failure = attempt([&] {
        for (int row = 2;; ++row) {
            TImportRow r{row, cell(row, 1), QString(), QString(), QString(), TImportFate::Add};
            if (r.name.isEmpty())
                break;
            r.model = cell(row, 2);
            r.unit = cell(row, 3);
            r.remark = cell(row, 4);
            rows.push_back(std::move(r));
        }
    });
    if (failure)
        return *failure;
    return importRows(rows, QString(), added, progress);
}

QString TCatalogueData::Import_JCKPL(const TImportPlan& plan, const QString& fileName, int& added,
                                 const std::function<void(int rowsDone)>& progress) {
    return importRows(plan.rows, fileName, added, progress);
}

QString TCatalogueData::importRows(const std::vector<TImportRow>& rows, const QString& fileName,
                               int& added, const std::function<void(int rowsDone)>& progress) {
    added = 0;
    if (const QString refused = Refused(TRight::Import, QStringLiteral("Import_JCKPL")); !refused.isEmpty())
        return refused;
    int count = 0;
    bool inTransaction = false;
    const auto failure = attempt([&] {
        BeginTrans();
        inTransaction = true;
        {
            TConnection& db = ASQLite3DB;
            // Other users' adds wait for this import and theirs are in before it numbers its
            // rows: no two get the same free number (on a file the transaction does that).
            Dialect::LockForNumbering(db, QStringLiteral("StockBase"));
            // The same three columns, in the same order, as the single-item check.
            Prepared exists(db, QStringLiteral("select 1 from StockBase where SBGG=?1 and "
                                               "SBDW=?2 and SBMC=?3 limit 1"));
            const QString insertSql =
                QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values "
                               "(?1,?2,?3,?4,?5)");
            Prepared insert(db, insertSql);
            FreeNumbers numbers(db);
            const bool recorded = hasImportRecords(ASQLite3DB);
            std::vector<std::pair<qint64, const TImportRow*>> inserted;

            int done = 0;
            for (const TImportRow& row : rows) {
                ++done;
                if (progress && done % kProgressEvery == 0)
                    progress(done);
                if (row.fate != TImportFate::Add)
                    continue;
                const QByteArray nameUtf8 = row.name.toUtf8(), modelUtf8 = row.model.toUtf8(),
                                 unitUtf8 = row.unit.toUtf8();
                exists.bind(1, modelUtf8);
                exists.bind(2, unitUtf8);
                exists.bind(3, nameUtf8);
                const bool known = exists.step();
                exists.reset();
                // Rows added earlier in this import are visible here, so a row repeated in
                // the file is added once.
                if (known)
                    continue;
                const qint64 number = numbers.next();
                const QByteArray remarkUtf8 = row.remark.toUtf8();
                insert.bind(1, number);
                insert.bind(2, nameUtf8);
                insert.bind(3, modelUtf8);
                insert.bind(4, unitUtf8);
                insert.bind(5, remarkUtf8);
                insert.step([&] {
                    return QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) "
                                          "values (") +
                           QString::number(number) + QLatin1Char(',') + QuotedStr(row.name) +
                           QLatin1Char(',') + QuotedStr(row.model) + QLatin1Char(',') +
                           QuotedStr(row.unit) + QLatin1Char(',') + QuotedStr(row.remark) +
                           QLatin1Char(')');
                });
                insert.reset();
                if (recorded)
                    inserted.emplace_back(number, &row);
                ++count;
            }
            if (!inserted.empty()) {
                // What the undo needs: which numbers this import gave, and what they held.
                const QByteArray when =
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
                const QByteArray file = fileName.toUtf8();
                Prepared batch(db, QStringLiteral("insert into ImportBatch(IBSJ,IBWJ,IBTS,IBCX) "
                                                  "values (?1,?2,?3,0) returning IBXH"));
                batch.bind(1, when);
                batch.bind(2, file);
                batch.bind(3, qint64(inserted.size()));
                if (!batch.step())
                    throw TDbError(QStringLiteral("导入记录没有编号"), QStringLiteral("ImportBatch"));
                const qint64 batchNo = batch.columnInt(0);
                batch.reset();
                Prepared item(db, QStringLiteral("insert into ImportBatchItem(IBXH,SBXH,SBMC,SBGG,"
                                                 "SBDW) values (?1,?2,?3,?4,?5)"));
                for (const auto& [number, row] : inserted) {
                    const QByteArray n = row->name.toUtf8(), m = row->model.toUtf8(),
                                     u = row->unit.toUtf8();
                    item.bind(1, batchNo);
                    item.bind(2, number);
                    item.bind(3, n);
                    item.bind(4, m);
                    item.bind(5, u);
                    item.step();
                    item.reset();
                }
            }
        }
        if (count > 0)
            LogOperation(QStringLiteral("基础库导入"), QString(), fileName, QString(),
                         QStringLiteral("添加=%1；文件=%2").arg(count).arg(fileName));
        CommitWrite(); // on a server with its receipt, as every write
        inTransaction = false;
    });
    if (failure) {
        if (inTransaction)
            Rollback();
        return *failure;
    }
    added = count;
    if (count > 0)
        emit Notifier.catalogueChanged();
    return QString();
}

std::optional<TCatalogueData::TImportBatch> TCatalogueData::Read_LastImport() {
    TImportBatch last;
    const auto failure = attempt([&] {
        if (!hasImportRecords(ASQLite3DB))
            return;
        Prepared read(ASQLite3DB,
                      QStringLiteral("select IBXH,IBSJ,IBWJ,IBTS,IBCX from ImportBatch order by "
                                     "IBXH desc limit 1"));
        if (read.step()) {
            last.id = read.columnInt(0);
            last.time = read.columnText(1);
            last.fileName = read.columnText(2);
            last.count = int(read.columnInt(3));
            last.undone = read.columnInt(4) != 0;
        }
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_LastImport"), QStringLiteral("读取导入记录失败！"),
                      *failure);
        return std::nullopt;
    }
    return last;
}

QString TCatalogueData::Undo_Import(qint64 batch, QStringList& inUse, int& removed, int& kept) {
    inUse.clear();
    removed = kept = 0;
    if (const QString refused = Refused(TRight::Import, QStringLiteral("Undo_Import")); !refused.isEmpty())
        return refused;
    // An item of the batch counts only while it is as the import stored it: a number freed
    // by a delete and given to another item since is that item's.
    const QString asImported =
        QStringLiteral("from StockBase b join ImportBatchItem i on i.IBXH=%1 and i.SBXH=b.SBXH "
                       "and i.SBMC=b.SBMC and i.SBGG=b.SBGG and i.SBDW=b.SBDW")
            .arg(batch);
    const QString error = InTransaction(QStringLiteral("Undo_Import"), QStringLiteral("撤销导入失败！"), [&] {
        Prepared used(ASQLite3DB, QStringLiteral("select b.SBMC,b.SBGG,b.SBDW ") + asImported +
                              QStringLiteral(" where exists (select 1 from StockList where "
                                             "SLJCKXH=b.SBXH) or exists (select 1 from "
                                             "StockStorage where SSJCKXH=b.SBXH) or exists "
                                             "(select 1 from StockExport where SEJCKXH=b.SBXH) "
                                             "order by b.SBXH"));
        while (used.step())
            inUse << itemText(used.columnText(0), used.columnText(1), used.columnText(2));
        if (!inUse.isEmpty())
            return; // nothing changes; committing an unchanged transaction
        // Items changed since the import (or whose number another item has now) stay.
        kept = int(ASQLite3DB
                       .scalarInt(QStringLiteral("select count(*) from ImportBatchItem i join "
                                                 "StockBase b on b.SBXH=i.SBXH where i.IBXH=?1 "
                                                 "and not (i.SBMC=b.SBMC and i.SBGG=b.SBGG and "
                                                 "i.SBDW=b.SBDW)"),
                                  {batch})
                       .value_or(0));
        ASQLite3DB.exec(QStringLiteral("delete from StockBase where SBXH in (select b.SBXH ") +
                        asImported + QStringLiteral(")"));
        removed = int(ASQLite3DB.changes());
        ASQLite3DB.exec(QStringLiteral("update ImportBatch set IBCX=1 where IBXH=%1").arg(batch));
        LogOperation(QStringLiteral("撤销导入"), QString(), QString::number(batch), QString(),
                     QStringLiteral("删除=%1；保留=%2").arg(removed).arg(kept));
    });
    if (error.isEmpty() && removed > 0)
        emit Notifier.catalogueChanged();
    return error;
}
