// The stock catalogue (table StockBase): its list, the single-item writes and the data side
// of the batch import from a workbook.
#include "UDM.h"

#include "UDMAttempt.h"

#include <sqlite3.h>
#include <vector>

// ---- list and single-item writes ---------------------------------------------------------

void TDMProject::Read_JCK_Info(const QString& filter) {
    const auto failure = attempt([&] {
        ASQLite3Query_JCK.setSQL(QStringLiteral("select * from StockBase ") + filter +
                                 QStringLiteral(" order by SBXH"));
        ASQLite3Query_JCK.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_JCK_Info"), QStringLiteral("基础库数据获取失败！"),
                      *failure);
}

QString TDMProject::Insert_JCK(const QString& number, const QString& name, const QString& model,
                               const QString& unit, const QString& remark) {
    const auto failure = attempt([&] {
        // A failed number allocation hands over "0": storing it would give the item a number
        // outside the catalogue's numbering, so it is refused like any unusable number.
        if (ParseIntDef(number, 0) <= 0)
            throw EConvertError(QStringLiteral("“%1”不是有效的序号").arg(number));
        ASQLite3Query_JCK.setSQL(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ)values(") +
                                 QuotedStr(number) + QLatin1Char(',') + QuotedStr(name) +
                                 QLatin1Char(',') + QuotedStr(model) + QLatin1Char(',') +
                                 QuotedStr(unit) + QLatin1Char(',') + QuotedStr(remark) +
                                 QLatin1Char(')'));
        ASQLite3Query_JCK.ExecSQL();
    });
    if (failure) {
        ReportFailure(QStringLiteral("Insert_JCK"), QStringLiteral("基础库数据添加失败！"),
                      *failure);
        return *failure;
    }
    return QString();
}

QString TDMProject::Update_JCK(const QString& number, const QString& name, const QString& model,
                               const QString& unit, const QString& remark) {
    const auto failure = attempt([&] {
        ASQLite3Query_JCK.setSQL(QStringLiteral("update StockBase set SBMC=") + QuotedStr(name) +
                                 QStringLiteral(",SBGG=") + QuotedStr(model) +
                                 QStringLiteral(",SBDW=") + QuotedStr(unit) +
                                 QStringLiteral(",SBBZ=") + QuotedStr(remark) +
                                 QStringLiteral(" where SBXH=") + BareNumber(number) +
                                 QStringLiteral(" "));
        ASQLite3Query_JCK.ExecSQL();
    });
    if (failure) {
        ReportFailure(QStringLiteral("Update_JCK"), QStringLiteral("基础库数据更新失败！"),
                      *failure);
        return *failure;
    }
    return QString();
}

QString TDMProject::Delete_JCK(const QString& number) {
    const auto failure = attempt([&] {
        ASQLite3Query_JCK.setSQL(QStringLiteral("delete from StockBase where SBXH=") +
                                 BareNumber(number) + QStringLiteral(" "));
        ASQLite3Query_JCK.ExecSQL();
    });
    if (failure) {
        ReportFailure(QStringLiteral("Delete_JCK"), QStringLiteral("基础库数据删除失败！"),
                      *failure);
        return *failure;
    }
    return QString();
}

// ---- batch import ------------------------------------------------------------------------

namespace {

// One statement prepared once and run for every row: the import's checks and inserts bind
// their values, so quotes and commas in cells are stored exactly and nothing is re-parsed.
class Prepared {
public:
    Prepared(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql) {
        const QByteArray utf8 = sql.toUtf8();
        if (!db || sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt,
                                      nullptr) != SQLITE_OK)
            throw TDbError(db ? QString::fromUtf8(sqlite3_errmsg(db))
                              : QStringLiteral("数据库未打开"),
                           sql);
    }
    ~Prepared() { sqlite3_finalize(m_stmt); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // The bytes must stay alive until the next reset: the import keeps each cell's UTF-8
    // for its two statements instead of converting and copying it twice.
    void bind(int index, const QByteArray& utf8) {
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }

    // Steps once: true for a row, false when done. shown() gives the statement a failure
    // names; it is built only then.
    template <typename Shown>
    bool step(Shown&& shown) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        throw TDbError(message, shown());
    }
    bool step() {
        return step([this] { return m_sql; });
    }
    void reset() { sqlite3_reset(m_stmt); }
    qint64 columnInt(int column) { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3* m_db;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

// The smallest positive numbers the catalogue does not hold yet, one after another, from one
// ordered read of the numbers in use: linear in the catalogue, whatever the count of rows.
class FreeNumbers {
public:
    explicit FreeNumbers(sqlite3* db) {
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

} // namespace

QString TDMProject::Import_JCKPL(const CellReader& cell, int& added,
                                 const std::function<void(int rowsDone)>& progress) {
    added = 0;
    int count = 0;
    bool inTransaction = false;
    const auto failure = attempt([&] {
        BeginTrans();
        inTransaction = true;
        {
            sqlite3* db = ASQLite3DB.handle();
            // The same three columns, in the same order, as the single-item check.
            Prepared exists(db, QStringLiteral("select 1 from StockBase where SBGG=?1 and "
                                               "SBDW=?2 and SBMC=?3 limit 1"));
            const QString insertSql =
                QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values "
                               "(?1,?2,?3,?4,?5)");
            ASQLite3Query_JCKPL.Close();
            ASQLite3Query_JCKPL.setSQL(insertSql);
            Prepared insert(db, insertSql);
            FreeNumbers numbers(db);

            int row = 2;
            QString name = cell(row, 1);
            while (!name.isEmpty()) {
                const QString model = cell(row, 2);
                const QString unit = cell(row, 3);
                const QString remark = cell(row, 4);
                const QByteArray nameUtf8 = name.toUtf8(), modelUtf8 = model.toUtf8(),
                                 unitUtf8 = unit.toUtf8();
                exists.bind(1, modelUtf8);
                exists.bind(2, unitUtf8);
                exists.bind(3, nameUtf8);
                const bool known = exists.step();
                exists.reset();
                // Rows added earlier in this import are visible here, so a row repeated in
                // the file is added once.
                if (!known) {
                    const qint64 number = numbers.next();
                    const QByteArray remarkUtf8 = remark.toUtf8();
                    insert.bind(1, number);
                    insert.bind(2, nameUtf8);
                    insert.bind(3, modelUtf8);
                    insert.bind(4, unitUtf8);
                    insert.bind(5, remarkUtf8);
                    insert.step([&] {
                        return QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) "
                                              "values (") +
                               QString::number(number) + QLatin1Char(',') + QuotedStr(name) +
                               QLatin1Char(',') + QuotedStr(model) + QLatin1Char(',') +
                               QuotedStr(unit) + QLatin1Char(',') + QuotedStr(remark) +
                               QLatin1Char(')');
                    });
                    insert.reset();
                    ++count;
                }
                ++row;
                if (progress && (row - 2) % kProgressEvery == 0)
                    progress(row - 2);
                name = cell(row, 1);
            }
        }
        Commit();
        inTransaction = false;
    });
    if (failure) {
        if (inTransaction)
            Rollback();
        return *failure;
    }
    added = count;
    return QString();
}
