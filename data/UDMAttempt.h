#pragma once
// The data module's operations run their body under attempt() and report what it returns:
// every failure, of the engine or of a conversion, becomes one text.
#include "EngineError.h"
#include "SqlQuery.h"
#include "UDM_Session.h"

#include <QString>
#include <exception>
#include <optional>

// Runs body and turns any failure into its text.
template <typename Body>
std::optional<QString> attempt(Body&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const TDbError& e) {
        return EngineError::UserText(e);
    } catch (const TAppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

// A deadlock or serialization failure runs the whole body again (twice at most): the other
// storekeeper's transaction has ended by then. Bodies therefore start from the database's
// state, never from what an earlier round left behind.
template <typename Body>
QString TDbSession::InTransaction(const QString& operation, const QString& fixedMessage,
                                  Body&& body) {
    for (int round = 0;; ++round) {
        bool again = false;
        const auto failure = attempt([&] {
            try {
                BeginTrans();
                body();
                CommitWrite();
            } catch (const TDbError& e) {
                again = round < 2 && EngineError::Retryable(e);
                throw;
            }
        });
        if (!failure)
            return QString();
        Rollback(); // only what is still open
        if (again)
            continue;
        ReportFailure(operation, fixedMessage, *failure);
        return *failure;
    }
}
