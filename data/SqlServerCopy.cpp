/*
 * Streams rows into one table through a COPY from stdin in the text format. The constructor starts
 * the copy, and each add call escapes one value into a shared buffer with tabs between the values.
 * endRow ends a row and sends the buffer once it reaches kSendAt. finish sends the rest, ends the
 * copy and checks the result. A copy still open at destruction is ended with an error.
 */
#include "SqlServerCopy.h"

#include "SqlQuery.h"

#include <charconv>
#include <libpq-fe.h>

namespace {
// Large enough that the round trips vanish, small enough to stay out of the way.
constexpr qsizetype kSendAt = 256 * 1024;

// Frees the result on every way out of the scope, including when throwServerError throws.
struct ResultGuard {
    PGresult* r;
    ~ResultGuard() { PQclear(r); }
};
} // namespace

TServerCopy::TServerCopy(TConnection& server, const QString& table, const QStringList& columns)
    : m_server(server),
      m_statement(QStringLiteral("copy %1(%2) from stdin").arg(table, columns.join(QLatin1Char(',')))) {
    m_server.ensureServer(m_statement);
    PGresult* r = PQexec(m_server.serverHandle(), m_statement.toUtf8().constData());
    ResultGuard guard{r};
    if (!r || PQresultStatus(r) != PGRES_COPY_IN)
        m_server.throwServerError(r, m_statement);
    // Set only after the server confirmed COPY_IN, so a failed start leaves the destructor nothing
    // to end.
    m_open = true;
    // The extra room takes the row that crosses kSendAt without the buffer growing again.
    m_buffer.reserve(kSendAt + 64 * 1024);
}

TServerCopy::~TServerCopy() {
    if (!m_open)
        return;
    PGconn* pg = m_server.serverHandle();
    // An error message makes the server reject the whole copy, and draining the results frees the
    // connection for its rollback.
    PQputCopyEnd(pg, "abandoned");
    while (PGresult* r = PQgetResult(pg))
        PQclear(r);
}

void TServerCopy::separate() {
    // A tab goes between values, never before a row's first value.
    if (m_rowStarted)
        m_buffer.append('\t');
    m_rowStarted = true;
}

void TServerCopy::addNull() {
    separate();
    m_buffer.append("\\N", 2);
}

void TServerCopy::addText(const char* utf8, size_t size) {
    separate();
    // The text format's own characters are escaped; everything else goes as it is.
    for (const char* p = utf8, *end = utf8 + size; p != end; ++p) {
        switch (*p) {
        case '\\': m_buffer.append("\\\\", 2); break;
        case '\t': m_buffer.append("\\t", 2); break;
        case '\n': m_buffer.append("\\n", 2); break;
        case '\r': m_buffer.append("\\r", 2); break;
        default: m_buffer.append(*p);
        }
    }
}

void TServerCopy::addReal(double value) {
    separate();
    char text[32];
    // to_chars with no format gives the shortest text that reads back as the same double, and it
    // fits in 32 characters.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_buffer.append(text, end - text);
}

void TServerCopy::endRow() {
    m_buffer.append('\n');
    m_rowStarted = false;
    if (m_buffer.size() >= kSendAt)
        send();
}

void TServerCopy::send() {
    if (m_buffer.isEmpty())
        return;
    if (PQputCopyData(m_server.serverHandle(), m_buffer.constData(), int(m_buffer.size())) != 1)
        fail();
    m_buffer.clear();
}

void TServerCopy::finish() {
    send();
    PGconn* pg = m_server.serverHandle();
    if (PQputCopyEnd(pg, nullptr) != 1)
        fail();
    // Cleared before any throw below, so the destructor does not end the copy a second time.
    m_open = false;
    PGresult* r = PQgetResult(pg);
    ResultGuard guard{r};
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) {
        // The rest of the copy's results are read before the error is raised.
        while (PGresult* more = PQgetResult(pg))
            PQclear(more);
        m_server.throwServerError(r, m_statement);
    }
    while (PGresult* more = PQgetResult(pg))
        PQclear(more);
}

void TServerCopy::fail() {
    // The server's reason arrives as the copy's result.
    PGconn* pg = m_server.serverHandle();
    PQputCopyEnd(pg, "failed");
    m_open = false;
    PGresult* r = PQgetResult(pg);
    ResultGuard guard{r};
    while (PGresult* more = PQgetResult(pg))
        PQclear(more);
    // Passes the result only when it holds the server's error.
    m_server.throwServerError(r && PQresultStatus(r) != PGRES_COMMAND_OK ? r : nullptr, m_statement);
}
