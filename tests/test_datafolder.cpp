// Where the program keeps its files: beside a portable program, else in each user's own data
// folder, filled once from the delivered files and never replaced.
#include "DataFolder.h"
#include "Startup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Each test gets a fresh temporary tree: SetUp puts the two delivered files under usr/share and
// makes an empty usr/bin to serve as the program's folder.
struct DataFolderTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& file, const QByteArray& bytes) {
        // Parent folders are made first so nested names such as usr/share/... can be written; a
        // failed open ends only this helper, not the calling test.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& file) {
        QFile f(file);
        // A missing or unreadable file reads as empty, so it compares unequal to any expected
        // contents.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void SetUp() override {
        // The contents "delivered" and "template" differ from the "portable" and "mine" written
        // later, so each check can tell a copied file from one left in place.
        write(path("usr/share/tallyvane/XMDB.db"), "delivered");
        write(path("usr/share/tallyvane/基础库模板.xls"), "template");
        QDir().mkpath(path("usr/bin"));
    }
};

// Portable is expected only when the database is beside the program and its folder is writable; if
// either is missing, the data goes to the home folder.
TEST_F(DataFolderTest, ChoosesBesideTheProgramOrTheUsersFolder) {
    const struct {
        const char* name;
        bool databaseBeside;
        bool writable;
        bool portable;
    } cases[] = {
        {"copied folder with its database", true, true, true},
        {"writable folder without a database", false, true, false},
        {"installed, read-only", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Permission bits do not stop root, so the read-only case cannot be made and is skipped.
        if (!c.writable && ::geteuid() == 0)
            continue; // root writes into any folder
        QTemporaryDir home;
        const QString exe = path("usr/bin");
        // usr/bin is shared by all cases, so a database left by an earlier case is removed first.
        QFile::remove(exe + "/XMDB.db");
        if (c.databaseBeside)
            write(exe + "/XMDB.db", "portable");
        QFile::setPermissions(exe, c.writable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner
                                              : QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const TDataFolder chosen = ChooseDataFolder(exe, home.path(), path("usr/share/tallyvane"));
        // Write access is given back straight after the call, before any expectation can fail, so
        // later cases and the temporary folder's removal are not blocked.
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(chosen.error, QString());
        EXPECT_EQ(chosen.portable, c.portable);
        if (c.portable) {
            EXPECT_EQ(chosen.folder, QDir(exe).absolutePath());
            EXPECT_FALSE(QFileInfo::exists(home.filePath("Tallyvane")));
        } else {
            EXPECT_EQ(chosen.folder, home.filePath("Tallyvane"));
            // Outside portable mode the home folder is filled with copies of the delivered files.
            EXPECT_EQ(read(chosen.folder + "/XMDB.db"), QByteArray("delivered"));
            EXPECT_EQ(read(chosen.folder + "/基础库模板.xls"), QByteArray("template"));
            // Owner only: 0700.
            const auto mode = QFileInfo(chosen.folder).permissions();
            // 0x7077 keeps the owner, group and other bits of Qt's flags and drops the user bits
            // that repeat the owner's for the current user; expecting only owner read, write and
            // execute means group and others get nothing.
            EXPECT_EQ(mode & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            EXPECT_TRUE(QFileInfo(chosen.folder + "/XMDB.db").isWritable());
        }
    }
}

TEST_F(DataFolderTest, AUsersDataIsNeverReplaced) {
    QTemporaryDir home;
    write(home.filePath("Tallyvane/XMDB.db"), "mine");
    // SetUp leaves no database beside usr/bin, so the home folder is chosen, and its existing
    // database must be kept.
    const TDataFolder chosen = ChooseDataFolder(path("usr/bin"), home.path(), path("usr/share/tallyvane"));
    EXPECT_EQ(chosen.error, QString());
    EXPECT_EQ(read(chosen.folder + "/XMDB.db"), QByteArray("mine"));
    EXPECT_EQ(read(chosen.folder + "/基础库模板.xls"), QByteArray("template")); // the missing one comes
}

TEST_F(DataFolderTest, MissingDeliveredDatabaseOrUnwritableHomeIsSaid) {
    QTemporaryDir home;
    // The delivered folder does not exist: an error is returned and no database is written into
    // the home.
    TDataFolder chosen = ChooseDataFolder(path("usr/bin"), home.path(), path("nowhere"));
    EXPECT_TRUE(chosen.error.contains(QStringLiteral("找不到随程序提供的文件"))) << chosen.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath("Tallyvane/XMDB.db")));

    // The home is made read-only and a sub-folder of it is given as the home, so the data folder
    // cannot be created; write access is restored before the check so the folder can be removed.
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    chosen = ChooseDataFolder(path("usr/bin"), home.path() + "/sub", path("usr/share/tallyvane"));
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) // root writes anywhere
        EXPECT_TRUE(chosen.error.contains(QStringLiteral("无法创建数据文件夹"))) << chosen.error.toStdString();
}

} // namespace

namespace {

// The installed program's windows: its own icon, the desktop entry's id (what docks match the
// windows to), and a Song face whose Latin letters read clearly ("P.O42.5", never "P.042.5").
TEST(ProgramIdentity, IconDesktopIdAndAClearSongFace) {
    InstallProgramIdentity();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // A null pixmap at 48×48 would mean the icon has no usable image, even though the QIcon itself
    // is not null.
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.tallyvane.Tallyvane"));

    InstallChineseFonts();
    // Without that family on the system the face cannot be checked.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Serif CJK SC")))
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    // After InstallChineseFonts, a request for 宋体 must resolve to the serif family.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("宋体"), 9)).family(), QStringLiteral("Noto Serif CJK SC"));
}

} // namespace
