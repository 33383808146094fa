#pragma once
// Where the program keeps its database, run log, backups and template. A folder that holds the
// program, is writable and has XMDB.db keeps everything beside the program ("portable", as a
// copied folder always worked). Otherwise (an installed program under /usr) each user works in
// their own data folder, made on the first start (owner only) with copies of the delivered
// database and template; those copies are never replaced afterwards, so a newer package never
// touches a user's data and removing the package leaves it.
#include <QString>

struct TDataFolder {
    QString folder;   // absolute, without a trailing separator; empty when none could be made
    bool portable = false;
    QString error;    // why the user's folder could not be prepared ("" when it could)
};

// exeFolder: the program's folder; userDataRoot: $XDG_DATA_HOME or ~/.local/share;
// deliveredFolder: where the package put XMDB.db and the template.
TDataFolder ChooseDataFolder(const QString& exeFolder, const QString& userDataRoot,
                             const QString& deliveredFolder);

// The same with this machine's folders: the executable's, the user's data root
// (QStandardPaths::GenericDataLocation) and ../share/tallyvane beside the executable.
TDataFolder ChooseDataFolder();
