#pragma once
// The data module's operations run their body under attempt() and report what it returns:
// every failure, of the engine or of a conversion, becomes one text.
#include "SqlQuery.h"
#include "UDM.h"

#include <QString>
#include <exception>
#include <optional>

// Runs body and turns any failure into its text.
template <typename Body>
std::optional<QString> attempt(Body&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const TAppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

template <typename Body>
QString TDMProject::InTransaction(const QString& operation, const QString& fixedMessage,
                                  Body&& body) {
    const auto failure = attempt([&] {
        BeginTrans();
        body();
        Commit();
    });
    if (!failure)
        return QString();
    Rollback(); // only what is still open
    ReportFailure(operation, fixedMessage, *failure);
    return *failure;
}
