#pragma once
// Runs a program nobody here wrote (python3 with Debian's modules, LibreOffice) to its end.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Standard output of a program run to its end; the test fails when it does not run or exits
// with an error.
inline QByteArray RunTool(const QString& program, const QStringList& arguments,
                          int timeoutMs = 60000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}
