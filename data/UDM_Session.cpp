// The connection and its transactions, the way failures are reported, and the generic
// record helpers of the data module's own statements.
#include "UDM_Session.h"

#include "PasswordHash.h"
#include "Pinyin.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_CountRows.h"
#include "UserAction.h"
#include "uProgLog.h"

#include <QCoreApplication>
#include <QDir>
#include <sqlite3.h>

namespace {

// PinyinMatch(name, text): 1 when the name's pinyin initials or whole pinyin contain the
// Latin text, whatever its case; 0 for NULL or a text that is not Latin letters and digits.
void pinyinMatch(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    if (!name || !text) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The search text is the same on every row: lowered once per statement.
    auto* query = static_cast<std::string*>(sqlite3_get_auxdata(context, 1));
    if (!query) {
        query = new std::string(Pinyin::LowerQuery(
            std::string_view(text, std::size_t(sqlite3_value_bytes(args[1])))));
        sqlite3_set_auxdata(context, 1, query,
                            [](void* p) { delete static_cast<std::string*>(p); });
        // The engine may have dropped it at once (out of memory): read it back.
        query = static_cast<std::string*>(sqlite3_get_auxdata(context, 1));
        if (!query) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const std::string_view nameBytes(name, std::size_t(sqlite3_value_bytes(args[0])));
    sqlite3_result_int(context, !query->empty() && Pinyin::MatchesUtf8(nameBytes, *query));
}

} // namespace

QString BareNumber(const QString& text) {
    bool ok = false;
    text.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("“%1”不是有效的整数值").arg(text));
    return text;
}

void TDbSession::openConnection(const QString& target, bool server) {
    m_hasLog.reset();
    if (server) {
        ASQLite3DB.openServer(target);
        if (Dialect::HasNoTables(ASQLite3DB))
            createServerSchema();
        return;
    }
    const QString& dbFile = target;
    ASQLite3DB.open(dbFile);
    // A copy of the program elsewhere holding a lock gets a short wait, not an error.
    sqlite3_busy_timeout(ASQLite3DB.handle(), 2000);
    // Name searches by pinyin (ColumnContains). Should the engine refuse it (out of memory),
    // a pinyin search fails with "no such function", shown like any failed read, and the
    // rest of the program works.
    sqlite3_create_function_v2(ASQLite3DB.handle(), "PinyinMatch", 2,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               pinyinMatch, nullptr, nullptr, nullptr);
    // Large catalogues stay in memory between calls instead of being re-read from disk.
    attempt([&] { ASQLite3DB.exec(QStringLiteral("PRAGMA cache_size=-65536")); });
}

void TDbSession::createServerSchema() {
    try {
        ASQLite3DB.execScript(QStringLiteral("begin;\n") +
                              Dialect::ServerSchemaScript(SchemaAdditions()) +
                              QStringLiteral("\ncommit;"));
    } catch (const TDbError&) {
        attempt([&] { ASQLite3DB.exec(QStringLiteral("rollback")); });
        // Another copy of the program starting at the same moment made it first.
        if (Dialect::HasNoTables(ASQLite3DB))
            throw;
    }
}

void TDbSession::ReportFailure(const QString& operation, const QString& fixedMessage,
                               const QString& failureText, bool show) {
    const QString text = fixedMessage + failureText;
    if (show && ShowErrorMessage && TUserAction::claimFailureMessage())
        ShowErrorMessage(text);
    if (LogFile)
        LogFile->AddLog(3, QStringLiteral("TDMProject.") + operation, text);
}

// ---- transactions ------------------------------------------------------------------------

void TDbSession::BeginTrans() { ASQLite3DB.exec(QStringLiteral("begin transaction")); }

void TDbSession::Commit() { ASQLite3DB.exec(QStringLiteral("commit transaction")); }

void TDbSession::Rollback() {
    // Only roll back what is still open: a failed commit or begin may have ended it already.
    if (ASQLite3DB.inTransaction())
        attempt([&] { ASQLite3DB.exec(QStringLiteral("rollback transaction")); });
}

// ---- record helpers ----------------------------------------------------------------------

QString TDbSession::ReadFieldValue(const QString& table, const QString& column,
                                   const QString& where) {
    QString result;
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select ") + column + QStringLiteral(" from ") + table +
                 QStringLiteral(" ") + where + QStringLiteral(" "));
        q.Open();
        if (q.RecordCount() > 0)
            result = q.FieldAsText(column);
    });
    if (failure) {
        ReportFailure(QStringLiteral("ReadFieldValue"), QStringLiteral("读取数据错误！"),
                      *failure);
        return QString();
    }
    return result;
}

bool TDbSession::UpdateFiledValue(const QString& table, const QString& column,
                                  const QString& value, const QString& where) {
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set ") + column +
                 QStringLiteral("=") + QuotedStr(value) + QStringLiteral(" ") + where +
                 QStringLiteral(" "));
        q.ExecSQL();
    });
    if (failure) {
        ReportFailure(QStringLiteral("UpdateFiledValue"), QStringLiteral("更新数据错误！"),
                      *failure);
        return false;
    }
    return true;
}

bool TDbSession::UseListToComBobox(QStringList& items, const QString& table,
                                   const QString& listColumn, const QString& where,
                                   const QString& orderColumn, const QString& selectList) {
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select ") + selectList + QStringLiteral(" from ") + table +
                 QStringLiteral(" ") + where + QStringLiteral(" order by ") + orderColumn +
                 QStringLiteral(" "));
        q.Open();
        const int column = q.FieldIndex(listColumn);
        if (column < 0)
            throw TAppError(QStringLiteral("字段“%1”不存在").arg(listColumn));
        QStringList loaded;
        loaded.reserve(q.RecordCount());
        for (int row = 0; row < q.RecordCount(); ++row)
            loaded.append(q.ValueText(row, column));
        items = std::move(loaded);
    });
    if (failure) {
        ReportFailure(QStringLiteral("UseListToComBobox"), QStringLiteral("载入数据错误！"),
                      *failure, false);
        return false;
    }
    return true;
}

std::optional<int> TDbSession::ReadTableRecordCount(const QString& table, const QString& where) {
    int count = 0;
    const auto failure = attempt([&] {
        // Counted while stepping rather than loaded: the same rows, without keeping them.
        count = int(ASQLite3DB.countRows(QStringLiteral("select * from ") + table +
                                         QStringLiteral(" ") + where + QStringLiteral(" ")));
    });
    if (failure) {
        ReportFailure(QStringLiteral("ReadTableRecordCount"), QStringLiteral("读取数据错误！"),
                      *failure);
        return std::nullopt;
    }
    return count;
}

// ---- GetID -------------------------------------------------------------------------------

namespace {

// The walk over the sorted column: n+1 when the last value is n, else the first position
// whose value differs from it. Values that are not integers count as 0.
QString getIdByWalk(TConnection& db, const QString& statement) {
    TQuery q(db);
    q.setSQL(statement);
    q.Open();
    const int n = q.RecordCount();
    if (n <= 0)
        return QStringLiteral("1");
    q.Last();
    if (ParseIntDef(q.ValueText(q.RecNo(), 0), 0) == n)
        return QString::number(qint64(n) + 1);
    for (int k = 1; k <= n; ++k)
        if (ParseIntDef(q.ValueText(k - 1, 0), 0) != k)
            return QString::number(k);
    return QString::number(qint64(n) + 1); // unreachable: the last value would equal n
}

// The column is the table's integer key (distinct integers, kept in key order), so the walk's
// answer can be found by counting key ranges instead of loading every value.
std::optional<QString> getIdByKeyRanges(TConnection& db, const QString& table,
                                        const QString& column) {
    if (!Dialect::IsIntegerKey(db, table, column))
        return std::nullopt;
    const QString t = table, c = column;
    const qint64 n = db.scalarInt(QStringLiteral("select count(*) from %1").arg(t)).value_or(0);
    if (n <= 0)
        return QStringLiteral("1");
    const qint64 last = *db.scalarInt(QStringLiteral("select max(%1) from %2").arg(c, t));
    if (last == n)
        return QString::number(n + 1);
    const qint64 first = *db.scalarInt(QStringLiteral("select min(%1) from %2").arg(c, t));
    if (first != 1)
        return QStringLiteral("1");
    // 1..lo-1 are all present and a number in lo..hi is missing (n distinct positives
    // whose largest is not n leave a gap at or below n). Halve the range that has it.
    // "Is lo..mid all present" is asked as "is the value (mid-lo) places after lo equal to
    // mid": the engine skips offset rows more cheaply than it counts them.
    const QString nthFrom =
        QStringLiteral("select %2 from %1 where %2>=?1 order by %2 limit 1 offset ?2").arg(t, c);
    qint64 lo = 1, hi = n;
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (db.scalarInt(nthFrom, {lo, mid - lo}) == mid)
            lo = mid + 1;
        else
            hi = mid;
    }
    return QString::number(lo);
}

} // namespace

QString TDbSession::GetID(const QString& table, const QString& column, const QString& where) {
    const QString statement = QStringLiteral("select ") + column + QStringLiteral(" from ") +
                              table + QStringLiteral(" ") + where + QStringLiteral(" order by ") +
                              column + QStringLiteral(" ");
    QString result;
    const auto failure = attempt([&] {
        std::optional<QString> fast;
        if (TrimText(where).isEmpty()) {
            // Any trouble on the short way is left to the walk, which reports it with the
            // statement the caller would expect.
            try {
                fast = getIdByKeyRanges(ASQLite3DB, table, column);
            } catch (const TAppError&) {
                fast.reset();
            }
        }
        result = fast ? *fast : getIdByWalk(ASQLite3DB, statement);
    });
    if (failure) {
        ReportFailure(QStringLiteral("GetID"), QStringLiteral("获取编号错误！"), *failure, false);
        return QStringLiteral("0");
    }
    return result;
}


void TDataNotifier::allChanged() { emit fileReplaced(); }
