#include "UDM.h"

#include "MovementWrites.h"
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

TDMProject* DMProject = nullptr;

namespace {

QString executableFolder() {
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QDir::currentPath();
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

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

TDMProject::TDMProject(const QString& dbFile, const QString& appPath,
                       std::function<void(const QString& text)> showError)
    : TDMProject(false, dbFile, appPath, std::move(showError)) {}

TDMProject::TDMProject(const TServerConnection& server, const QString& appPath,
                       std::function<void(const QString& text)> showError)
    : TDMProject(true, server.connInfo, appPath, std::move(showError), !server.loginFirst) {
    if (server.loginFirst) {
        m_pendingServer = server.connInfo;
        m_openError.clear();
    }
}

TDMProject::TDMProject(bool server, const QString& target, const QString& appPath,
                       std::function<void(const QString& text)> showError, bool connectNow)
    : ShowErrorMessage(std::move(showError)), ASQLite3Query_KCZL(ASQLite3DB), ASQLite3Query_JCK(ASQLite3DB),
      ASQLite3Query_XMGL(ASQLite3DB), ASQLite3Query_RK(ASQLite3DB),
      ASQLite3Query_CK(ASQLite3DB), ASQLite3Query_PD(ASQLite3DB),
      ASQLite3Query_JCKPL(ASQLite3DB) {
    AppPath = appPath.isEmpty() ? executableFolder() : appPath;
    if (!connectNow) {
        DbConnected = false; // the login connects (LoginToServer)
        return;
    }
    std::optional<QString> failure;
    try {
        openConnection(target, server);
    } catch (const TDbError& e) {
        // A server not reached at all is no lost connection of a write: say which server (its
        // password masked) and what to check; the engine's words go to the run log.
        if (server && EngineError::Classify(e) == EngineError::Kind::Connection) {
            AddLogOrKeep(3, QStringLiteral("TDMProject"), e.text());
            failure = QStringLiteral("无法连接数据库服务器（%1）。请检查服务器地址、端口、网络和密码，"
                                     "或联系管理员。")
                          .arg(PasswordHash::MaskPasswords(target));
        } else {
            failure = attempt([&] { throw; });
        }
    } catch (...) {
        failure = attempt([&] { throw; });
    }
    DbConnected = !failure;
    if (!failure) {
        // An older file gets the program's later indexes, after a backup.
        ApplySchemaAdditions();
    } else {
        m_openError = *failure;
        // The run log does not exist yet at this point of the start-up: message only.
        if (ShowErrorMessage)
            ShowErrorMessage(QStringLiteral("数据库连接失败，请联系开发人员！") + *failure);
    }
}

void TDMProject::openConnection(const QString& target, bool server) {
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

void TDMProject::createServerSchema() {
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

TDMProject::~TDMProject() {
    if (DMProject == this)
        DMProject = nullptr;
}

void TDMProject::ReportFailure(const QString& operation, const QString& fixedMessage,
                               const QString& failureText, bool show) {
    const QString text = fixedMessage + failureText;
    if (show && ShowErrorMessage && TUserAction::claimFailureMessage())
        ShowErrorMessage(text);
    if (LogFile)
        LogFile->AddLog(3, QStringLiteral("TDMProject.") + operation, text);
}

// ---- transactions ------------------------------------------------------------------------

void TDMProject::BeginTrans() { ASQLite3DB.exec(QStringLiteral("begin transaction")); }

void TDMProject::Commit() { ASQLite3DB.exec(QStringLiteral("commit transaction")); }

void TDMProject::Rollback() {
    // Only roll back what is still open: a failed commit or begin may have ended it already.
    if (ASQLite3DB.inTransaction())
        attempt([&] { ASQLite3DB.exec(QStringLiteral("rollback transaction")); });
}

// ---- record helpers ----------------------------------------------------------------------

QString TDMProject::ReadFieldValue(const QString& table, const QString& column,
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

bool TDMProject::UpdateFiledValue(const QString& table, const QString& column,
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

bool TDMProject::UseListToComBobox(QStringList& items, const QString& table,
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

std::optional<int> TDMProject::ReadTableRecordCount(const QString& table, const QString& where) {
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

QString TDMProject::GetID(const QString& table, const QString& column, const QString& where) {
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

// ---- stock overview ----------------------------------------------------------------------

// Reads need no Close of their own: Open closes the list first and tells its grid once.
void TDMProject::Read_KCZL_Info(const QString& projectNo, const QString& filter) {
    const auto failure = attempt([&] {
        ASQLite3Query_KCZL.setSQL(QStringLiteral("select * from V_StockList where SLHTBH=") +
                                  QuotedStr(projectNo) + QStringLiteral("  ") + filter +
                                  QStringLiteral("  order by SLXH"));
        ASQLite3Query_KCZL.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_KCZL_Info"), QStringLiteral("库存总览读取数据错误！"),
                      *failure);
}

void TDMProject::Read_KCZLPD_Info(const QString& projectNo, const QString& filter) {
    const auto failure = attempt([&] {
        ASQLite3Query_PD.setSQL(QStringLiteral("select * from V_StockList where SLHTBH=") +
                                QuotedStr(projectNo) + QStringLiteral(" ") + filter +
                                QStringLiteral(" order by SLXH"));
        ASQLite3Query_PD.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_KCZLPD_Info"),
                      QStringLiteral("库存总览盘点读取数据错误！"), *failure);
}

QString TDMProject::Delete_KCZL_Info(const QString& projectNo, const QString& rowNo,
                                     const QString& itemNo) {
    return InTransaction(QStringLiteral("Delete_KCZL_Info"), QStringLiteral("库存总览数据删除失败！"), [&] {
        // The row removed must be the item's own in the project: any other would leave one
        // item's movements without a balance and another's balance without movements. A row
        // already gone still lets the item's movements go.
        TQuery row(ASQLite3DB);
        row.setSQL(QStringLiteral("select SLJCKXH, SLHTBH from StockList where SLXH=") +
                   BareNumber(rowNo) + Dialect::ForUpdate(ASQLite3DB.engine()));
        row.Open();
        if (row.RecordCount() == 1 &&
            (row.ValueText(0, 0) != BareNumber(itemNo) || row.ValueText(0, 1) != projectNo))
            throw TAppError(QStringLiteral("序号为 %1 的库存记录不属于该物品").arg(rowNo));
        ASQLite3Query_KCZL.setSQL(QStringLiteral("delete from StockList where SLXH=") +
                                  BareNumber(rowNo));
        ASQLite3Query_KCZL.ExecSQL();
        ASQLite3Query_RK.setSQL(QStringLiteral("delete from StockStorage where SSJckxh=") +
                                BareNumber(itemNo) + QStringLiteral(" and SSHTBH=") +
                                QuotedStr(projectNo) + QStringLiteral(" "));
        ASQLite3Query_RK.ExecSQL();
        ASQLite3Query_CK.setSQL(QStringLiteral("delete from StockExport  where SEJckxh=") +
                                BareNumber(itemNo) + QStringLiteral(" and SEHTBH=") +
                                QuotedStr(projectNo) + QStringLiteral(" "));
        ASQLite3Query_CK.ExecSQL();
        CountRows::ForgetItem(ASQLite3DB, itemNo, projectNo);
        Transfers::DropLinksOfDeletedHalves(*this);
    });
}
