#pragma once
// What an engine's failure means for the storekeeper: one classification of SQLite's result
// codes and the server's SQLSTATEs, and for each class a Chinese message saying what happened
// and what to do. The engine's own words and the statement go to the run log only.
#include "SqlQuery.h"

#include <QString>

namespace EngineError {

enum class Kind {
    Other,         // not one of the classes below: the engine's text stays as it is
    Deadlock,      // 40P01
    Serialization, // 40001
    Duplicate,     // 23505, a file's UNIQUE / PRIMARY KEY
    Timeout,       // 57014: statement time-out or cancel; a file's interrupt
    DiskFull,      // 53100; a file's SQLITE_FULL
    OutOfResources, // the server's other 53xxx (memory, connections)
    Permission,    // 42501; a file's SQLITE_PERM / SQLITE_AUTH / SQLITE_CANTOPEN
    ReadOnly,      // 25006; a file's SQLITE_READONLY
    Locked,        // 55P03; a file's SQLITE_BUSY / SQLITE_LOCKED
    Connection,    // 08xxx, 57P01-57P03
    IoError,       // 58030; a file's SQLITE_IOERR
    Corrupt,       // XX001 / XX002; a file's SQLITE_CORRUPT / SQLITE_NOTADB
};

Kind Classify(const TDbError& e);

// A deadlock or serialization failure: the same transaction run again will normally succeed.
bool Retryable(const TDbError& e);

// The Chinese message of the failure's class; "" for Kind::Other.
QString Message(const TDbError& e);

// What the user reads of a failure: the class's message, the engine's words and statement
// then written to the run log; a failure of no known class keeps its text.
QString UserText(const TDbError& e);

// Why a server could not be reached or would not let the role in, in Chinese and ending with
// what to do: a refused password, the server's pg_hba.conf, a certificate that did not verify,
// a database or role that does not exist, else the address, port and network. The library's
// own words go to the run log.
QString ConnectFailureReason(const TDbError& e);

// Connects to the server for a batch job; a server not reached or a login refused becomes a
// TAppError "无法连接数据库服务器。" + the reason above, never the library's English.
void OpenServer(TConnection& db, const QString& connInfo);

} // namespace EngineError
