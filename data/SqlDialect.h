#pragma once
// Where the two engines' SQL differs, one function per difference. The data module writes its
// statements once, in the text SQLite has always run, and asks here only where the server
// needs other words.
#include "SqlQuery.h"

#include <QString>

namespace Dialect {

// "?1, ?2" as the server numbers parameters ("$1, $2"); quoted text is left alone.
QByteArray ServerParameters(const QString& sql);

// Appended to a select of rows the transaction is about to change: on the server the rows
// stay locked until it ends, so two users never both act on the value they read. A file has
// one writer at a time already: nothing.
QString ForUpdate(TEngine engine);

// Appended to a select of a row a write relies on staying there (the project and item of a
// movement): on the server the row cannot be deleted until the transaction ends, while other
// writes relying on it go on side by side; its delete takes ForUpdate and waits. A file's
// write transaction has the file to itself already: nothing.
QString ForKeyShare(TEngine engine);

// Appended to an insert that may meet a row another user has just added with the same
// unique key: on the server the insert then changes nothing (see TConnection::changes) and
// the caller goes on with that row. On a file the statement stays as written.
QString OnConflictDoNothing(TEngine engine);

// The substring match of the searches: SQLite's like ignores the case of Latin letters,
// the server's does not, so there it is ilike.
QString Like(TEngine engine);

// A text column holding numbers (quantities kept as typed) as the number it holds, for an
// order by value; NULL where it holds no number. SQLite reads the leading number itself; the
// server's cast would fail on other text, so only numbers are cast there.
QString NumberOfText(TEngine engine, const QString& column);

// A temporary table of the session: temp.X on a file, pg_temp.X on the server.
QString TempTable(TEngine engine, const QString& name);

// A create statement written for SQLite in the server's types: INTEGER -> bigint, REAL ->
// double precision (the quantities: the program sums them exactly itself), an INTEGER key ->
// an identity column (numbered when an insert leaves it out, as SQLite numbers its row ids;
// a number given is taken as it is), TEXT -> text compared byte by byte (collation "C"), so
// lists sort and "=" and ilike treat letters as SQLite's binary collation and like do,
// whatever the server database's locale. Also used for the schema additions.
QString ServerSchema(const QString& sqliteSchema);

// The delivered database (tables, indexes, views, rows) and the schema additions, for an
// empty server database.
QString ServerSchemaScript(const QStringList& additions);

// A result column's name as the schema spells it: the server folds unquoted names to lower
// case ("sbmc"), windows and exports know them as "SBMC".
QString CanonicalName(const QString& name);

// Whether column is the single-column INTEGER primary key of table (GetID's short way).
bool IsIntegerKey(TConnection& db, const QString& table, const QString& column);

// Before numbering new rows of table by the free numbers read in the same transaction: on
// the server other users' inserts into it wait until the transaction ends (and those already
// running end first), so two never take the same number. A file's write transaction has the
// file to itself already: nothing runs.
void LockForNumbering(TConnection& db, const QString& table);

// First in a transaction that compares several tables (the balance check) or writes what it
// computed from them (the rebuild): on the server every read sees one snapshot, and a write
// over a row another user changed after it fails (SQLSTATE 40001) instead of losing that
// change. A file's transaction is like that already: nothing runs.
void OneSnapshot(TConnection& db);

// After rows were copied with their keys: the server's identity column of table numbers the
// next row after the largest key (a file numbers from its largest row id by itself).
QString RestartNumbering(const QString& table, const QString& column);

// The statement adding one line to the operation log, parameters ?1 action, ?2 project,
// ?3 key, ?4 before, ?5 after, and on a file ?6 time and ?7 user. The server writes the line
// itself (tallyvane_log: its time and the connected role), as storekeepers may not insert
// into the log.
QString LogLine(TEngine engine);

// No table in the connection's schema: a new server database the program fills itself.
bool HasNoTables(TConnection& db);

// Whether the connection's schema has the table (a later addition an old file may lack).
bool HasTable(TConnection& db, const QString& table);

} // namespace Dialect
