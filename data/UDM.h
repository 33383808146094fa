#pragma once
// The data module: one object for the program's run, made of the areas it works on, each a
// class in its own unit (catalogue, projects, movements, stock count, reports, maintenance,
// logins, safety stock) over one connection and its transactions (TDbSession, UDM_Session.h).
// Windows call the areas' operations by name and own their lists; the module's Notifier tells
// them what a write changed.
#include "UDM_Catalogue.h"
#include "UDM_Documents.h"
#include "UDM_Login.h"
#include "UDM_Maintenance.h"
#include "UDM_Movements.h"
#include "UDM_Parties.h"
#include "UDM_Plans.h"
#include "UDM_Projects.h"
#include "UDM_RecycleBin.h"
#include "UDM_Reports.h"
#include "UDM_StockTake.h"
#include "UDM_Warnings.h"
#include "UDM_Users.h"

class TDMProject final : public TCatalogueData,
                         public TProjectData,
                         public TMovementData,
                         public TStockCountData,
                         public TReportData,
                         public TMaintenanceData,
                         public TLoginData,
                         public TWarningData,
                         public TUserData,
                         public TPartyData,
                         public TDocumentData,
                         public TRecycleBinData,
                         public TPlanData {
public:
    // dbFile is resolved against the current directory; appPath defaults to the
    // executable's folder (tests pass their own); showError becomes ShowErrorMessage before
    // the database opens, so a failed opening is shown too.
    explicit TDMProject(const QString& dbFile = QStringLiteral("XMDB.db"),
                        const QString& appPath = QString(),
                        std::function<void(const QString& text)> showError = {});
    // The network edition: the same operations on a server's database.
    explicit TDMProject(const TServerConnection& server, const QString& appPath = QString(),
                        std::function<void(const QString& text)> showError = {});
    ~TDMProject();

private:
    TDMProject(bool server, const QString& target, const QString& appPath,
               std::function<void(const QString& text)> showError, bool connectNow = true);
};

extern TDMProject* DMProject;
