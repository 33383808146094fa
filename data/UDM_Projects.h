#pragma once
// The projects (contracts, table ProjectInfo) and the current project (ProjectNow).
#include "UDM_Session.h"

#include <optional>
#include <utility>

class TProjectData : public virtual TDbSession {
public:
    // A project's twelve columns in the order Insert_XM and Update_XM take their values.
    static const QStringList& ProjectColumns();
    // Fills the window's list with the projects, searched or whole.
    void Read_XM_Info(TQuery& list, const TListSearch& search = {});
    // Twelve values in ProjectColumns() order; each returns the failure's text, empty on
    // success. Values are stored without their surrounding blanks; Update_XM finds the row
    // by the contract number exactly as given.
    QString Insert_XM(const QStringList& values);
    QString Update_XM(const QStringList& values);
    // The project with all its export-out, storage-in and balance rows, in one transaction.
    QString Delete_XM(const QString& contractNo);
    // The project's twelve values as stored (ProjectColumns() order) in one read, for its
    // editor; an empty list when there is no such project. No value when the read failed
    // (its message shown).
    std::optional<QStringList> Read_Project(const QString& contractNo);
    // Whether a project has this contract number; no value when the read failed.
    std::optional<bool> Has_Project(const QString& contractNo);
    // The current project as stored: contract number and project name. No value when the
    // read failed (its message shown): the caller keeps the project it had.
    std::optional<std::pair<QString, QString>> Read_CurrentProject();
    // Makes the project the current one: stored (and read back, so a missing row is no
    // silent success), then CurrentProjectNo and CurrentProjectName are set and
    // currentProjectChanged told. Error text (shown and logged).
    QString Save_CurrentProject(const QString& contractNo);
    // The stored name of a project ("" when there is none or the read failed, shown).
    QString Read_ProjectName(const QString& contractNo);

protected:
    TProjectData() = default;
};
