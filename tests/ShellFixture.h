/*
 * Each test gets a temporary folder holding a freshly created database, a data module opened on it
 * and published as the global DMProject, and a settings store whose file lives in the same folder.
 * TearDown destroys the data module before resetting the run globals. The helpers write rows
 * straight to the database file, read back a user's stored password, and record remembered login
 * settings.
 */
#pragma once
// A fresh delivered database behind the data module, a settings file and the scripted
// dialogs, all in one temporary folder; the run globals are reset around each test.
#include "DialogService.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "TestDb.h"
#include "UDM.h"
#include "UPublic.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset first, so that the DbConnected check below reflects only this test's data module.
        ResetRunGlobals();
        ASSERT_TRUE(dir.isValid());
        dbPath = CreateFreshDatabase(dir);
        dm = std::make_unique<TDMProject>(dbPath, dir.path() + QStringLiteral("/"));
        // The constructor reports its outcome through the global DbConnected; a failed open stops
        // the test here.
        ASSERT_TRUE(DbConnected);
        DMProject = dm.get();
        dm->ShowErrorMessage = [](const QString& text) { ShowError(nullptr, text); };
        settingsPath = dir.filePath(QStringLiteral("config/Quillmere/Quillmere.ini"));
        settings = std::make_unique<TSettingsStore>(settingsPath);
    }
    void TearDown() override {
        // The data module goes before the globals are reset, because DMProject still points at it.
        dm.reset();
        ResetRunGlobals();
    }

    // Runs the statements on the database file itself, bypassing the data module.
    void exec(const QString& statements) { ExecOnFile(dbPath, statements); }
    QString storedPassword(const QString& user) {
        return dm->ReadFieldValue(QStringLiteral("Login"), QStringLiteral("LGDLMM"),
                                  QStringLiteral(" where LGDLYH=") + QuotedStr(user));
    }
    void addUser(const QString& user, const QString& password) {
        // The password is stored scrambled with kPasswordKey, so storedPassword returns the
        // scrambled form, not the plain text.
        exec(QStringLiteral("insert into Login(LGDLYH, LGDLMM) values(%1, %2);")
                 .arg(QuotedStr(user), QuotedStr(ScrambleText(password, kPasswordKey))));
    }
    void remember(const QString& name, const QString& password, const QString& save) {
        settings->writeStrings({{QStringLiteral("LogName"), name},
                                {QStringLiteral("LogPwd"), password},
                                {QStringLiteral("SaveLogInfo"), save}});
    }

    QTemporaryDir dir;
    QString dbPath;
    QString settingsPath;
    ScriptedDialogs dialogs;
    std::unique_ptr<TDMProject> dm;
    std::unique_ptr<TSettingsStore> settings;
};
