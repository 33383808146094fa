#pragma once
// Rows streamed into one server table with COPY ... from stdin (text format): a bulk load in
// one round trip per few hundred kilobytes instead of one statement per block of rows. The
// values arrive as the server's text input, exactly as a statement's text parameters would.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TConnection;

class TServerCopy {
public:
    // Starts the COPY on the connection (inside the caller's transaction). Throws TDbError.
    TServerCopy(TConnection& server, const QString& table, const QStringList& columns);
    // A copy left unfinished (an exception on the way) is abandoned, so the connection can
    // roll back; nothing of it is kept.
    ~TServerCopy();
    TServerCopy(const TServerCopy&) = delete;
    TServerCopy& operator=(const TServerCopy&) = delete;

    // The next value of the current row, in column order.
    void addNull();
    void addText(const char* utf8, size_t size);
    void addText(const QByteArray& utf8) { addText(utf8.constData(), size_t(utf8.size())); }
    // Written as its shortest exact text, as a bound double would be.
    void addReal(double value);
    void endRow();
    // Sends the rest and waits for the server's verdict. Throws TDbError.
    void finish();

private:
    void separate();
    void send();
    [[noreturn]] void fail();

    TConnection& m_server;
    QString m_statement;
    QByteArray m_buffer;
    bool m_rowStarted = false;
    bool m_open = false;
};
