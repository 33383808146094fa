#pragma once
// The one connection every area of the data module works on, its transactions, the way a
// failure is reported, and the announcement of what a write changed. Operations never let a
// failure escape: they roll back, show their fixed message followed by the failure's text, log
// it and return a failure result.
#include "Decimal.h"
#include "SqlQuery.h"
#include "UDM_Rights.h"
#include "UPublic.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A PostgreSQL server to work on instead of a file: a libpq connection string
// ("host=... port=... dbname=... user=...") or URI. An empty database gets the program's
// schema and delivered rows at the first opening.
struct TServerConnection {
    QString connInfo;
    // The server authenticates: the connection is made only by LoginToServer, with the role
    // and password the storekeeper types in the login dialog.
    bool loginFirst = false;
};

// What a write changed, told after its commit. Every window that shows such data re-reads
// its own list (with its own search) when it hears of it; no window re-reads another's.
class TDataNotifier : public QObject {
    Q_OBJECT
public:
    // A restore or reopening replaced the whole file: told once, as fileReplaced.
    void allChanged();

signals:
    // Movements or balances of the project changed; "" when any project's may have.
    void stockChanged(const QString& projectNo);
    // Items were added, changed or removed (the stock lists show their names too).
    void catalogueChanged();
    void projectsChanged();
    // Suppliers or teams were added, changed or removed.
    void partiesChanged();
    // Another project became the current one (CurrentProjectNo has its number already).
    void currentProjectChanged();
    // The file was replaced (a restore) or opened again: everything may have changed, the
    // current project too; every window reads what it shows once.
    void fileReplaced();
};

// A list's search as a window gives it: the column it searches (a field name of the list)
// and the text it contains. An empty column or text is the whole list.
struct TListSearch {
    QString column;
    QString text;
    bool empty() const { return column.isEmpty() || text.isEmpty(); }
};

class TDbSession {
public:
    TDbSession(const TDbSession&) = delete;
    TDbSession& operator=(const TDbSession&) = delete;

    // How a failure's message reaches the user (caption "错误", error icon). The program
    // wires it to its dialog service; tests record it.
    std::function<void(const QString& text)> ShowErrorMessage;

    TConnection ASQLite3DB;
    TDataNotifier Notifier;

    // The failure's text of the opening, empty when it succeeded.
    const QString& OpenError() const { return m_openError; }

    // ---- transactions ----------------------------------------------------------------
    void BeginTrans();
    void Commit();
    void Rollback(); // never throws: used on the way out of a failure
    // The commit of a write (UDM_WriteReceipt.cpp). On a server the transaction first records
    // a receipt under a random id; when the connection breaks during the commit, a new
    // connection looks the id up: the write was saved (returns normally) or it was not (throws
    // the lost-connection failure), or it cannot be told (throws saying so).
    void CommitWrite();

    // Runs body in one transaction: commits when it returns; on any failure rolls back, shows
    // and logs it as `operation` with its fixed message, and returns the failure's text ("" on
    // success). Defined in UDMAttempt.h.
    template <typename Body>
    QString InTransaction(const QString& operation, const QString& fixedMessage, Body&& body);

    // Shows and logs a failure the way every operation does.
    void ReportFailure(const QString& operation, const QString& fixedMessage,
                       const QString& failureText, bool show = true);

    // ---- record helpers, for the data module's own statements ------------------------
    // Windows never call these: they pass values to the named operations of the areas.
    QString ReadFieldValue(const QString& table, const QString& column, const QString& where);
    bool UpdateFiledValue(const QString& table, const QString& column, const QString& value,
                          const QString& where);
    bool UseListToComBobox(QStringList& items, const QString& table, const QString& listColumn,
                           const QString& where, const QString& orderColumn,
                           const QString& selectList);
    QString GetID(const QString& table, const QString& column, const QString& where);
    // No value on failure (its message has been shown and logged): callers must not go on
    // as if a count were known.
    [[nodiscard]] std::optional<int> ReadTableRecordCount(const QString& table,
                                                          const QString& where);

    // ---- searches (UDM_Search.cpp) ---------------------------------------------------
    // The catalogue's distinct names whose pinyin contains the Latin text (the server's part
    // of a pinyin search; a file matches inside the engine). Throws TDbError.
    QStringList NamesByPinyin(const QString& text);
    // The condition of a list's search ("" for none): a substring match of the column, and
    // for the item name SBMC the pinyin matches too (ColumnContains). A column that is no
    // plain field name is refused (TAppError) rather than put into a statement.
    QString SearchCondition(const TListSearch& search);

    // ---- rights and the operation log (UDM_OperationLog.cpp) ----------------------------
    // The logged-in user's role, set at the login. None (tests, the command line, before any
    // login) allows everything, as the program always did.
    void SetCurrentRole(std::optional<TRole> role) { m_role = role; }
    std::optional<TRole> CurrentRole() const { return m_role; }
    bool May(TRight right) const { return !m_role || RoleAllows(*m_role, right); }
    // Logged in by the server with a role of its own (LoginToServer): the users are the
    // server's roles, not table Login's.
    bool ServerAuthenticates() const { return m_serverAuthenticates; }
    // Called first in every write: "" when the current role has the right, else the refusal,
    // shown and logged as `operation` like any failure, before anything is written.
    QString Refused(TRight right, const QString& operation);
    // One line of the operation log, written inside the caller's transaction so it commits or
    // rolls back with the write: who (LoginUserName), what, in which project, the record's key,
    // its values before and after ("" where there are none). Throws TDbError.
    void LogOperation(const QString& action, const QString& projectNo, const QString& key,
                      const QString& before, const QString& after);
    // The operation log, newest first, searched by one of its columns (OLSJ, OLYH, OLDZ,
    // OLHTBH, OLJL). Failures are shown and leave the list empty.
    void Read_OperationLog(TQuery& list, const TListSearch& search);
    // A record's stored values as the log keeps them (a JSON object, {"SSRKSL":"300",…}), ""
    // for none.
    // Throws TDbError.
    QString RowText(const QString& table, const QString& condition);

    // ---- schema additions (UDM_Schema.cpp) --------------------------------------------
    // Indexes and tables later versions rely on, created in files made before them (after a
    // copy of the file into Backup/). Returns the failure's text, "" when all are there.
    QString ApplySchemaAdditions();
    static const QStringList& SchemaAdditions();

protected:
    TDbSession() = default;
    ~TDbSession() = default;

    // Opens the file (busy wait, page cache, the pinyin search) or the server (its schema made
    // in an empty database) as every run wants it. Throws TDbError.
    void openConnection(const QString& target, bool server = false);
    void createServerSchema();

    QString m_openError;
    std::optional<TRole> m_role;
    bool m_serverAuthenticates = false;
    std::optional<bool> m_hasLog; // known after the first write on the connection
};

// A record number placed bare into a statement must be an integer; anything else is a
// conversion failure rather than statement text.
QString BareNumber(const QString& text);

// The condition of a substring search of a column on the connection: "<column> like '%text%'"
// as ever. In the item name SBMC a text of Latin letters (and digits) also finds the names
// whose pinyin initials or whole pinyin contain it, through the connection's
// PinyinMatch(name, text). On a server the match is "ilike", as blind to letter case as the
// file's like, and the pinyin matches are found here (NamesByPinyin) and named in the condition.
QString ColumnContains(TDbSession& db, const QString& column, const QString& text);
