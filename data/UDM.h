#pragma once
// The data module: the one connection to XMDB.db, the long-lived list queries and every
// statement the program runs. Operations never let a failure escape: they roll back, show
// their fixed message followed by the failure's text, log it and return a failure result.
#include "Decimal.h"
#include "SqlQuery.h"
#include "UDM_ImportPlan.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace Maintenance {
class TLongTask;
struct TDatabaseFileInfo;
} // namespace Maintenance

// A PostgreSQL server to work on instead of a file: a libpq connection string
// ("host=... port=... dbname=... user=...") or URI. An empty database gets the program's
// schema and delivered rows at the first opening.
struct TServerConnection {
    QString connInfo;
    // The server authenticates: the connection is made only by LoginToServer, with the role
    // and password the storekeeper types in the login dialog.
    bool loginFirst = false;
};

class TDMProject {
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
    TDMProject(const TDMProject&) = delete;
    TDMProject& operator=(const TDMProject&) = delete;

    // How a failure's message reaches the user (caption "错误", error icon). The program
    // wires it to its dialog service; tests record it.
    std::function<void(const QString& text)> ShowErrorMessage;

    TConnection ASQLite3DB;
    TQuery ASQLite3Query_KCZL; // stock overview (main window)
    TQuery ASQLite3Query_JCK;  // catalogue list
    TQuery ASQLite3Query_XMGL; // project list
    TQuery ASQLite3Query_RK;   // storage-in list
    TQuery ASQLite3Query_CK;   // export-out list
    TQuery ASQLite3Query_PD;   // stock count list
    TQuery ASQLite3Query_JCKPL; // batch import inserts only

    // The failure's text of the opening, empty when it succeeded.
    const QString& OpenError() const { return m_openError; }

    // ---- transactions ----------------------------------------------------------------
    void BeginTrans();
    void Commit();
    void Rollback(); // never throws: used on the way out of a failure
    // The commit of a write (UDM_WriteReceipt.cpp). On a server the transaction first records
    // a receipt under a random id; when the connection breaks during the commit, a new
    // connection looks the id up: the write was saved (returns normally) or it was not (throws
    // the lost-connection failure), or it cannot be told (throws saying so).
    void CommitWrite();

    // ---- record helpers --------------------------------------------------------------
    QString ReadFieldValue(const QString& table, const QString& column, const QString& where);
    bool UpdateFiledValue(const QString& table, const QString& column, const QString& value,
                          const QString& where);
    bool UseListToComBobox(QStringList& items, const QString& table, const QString& listColumn,
                           const QString& where, const QString& orderColumn,
                           const QString& selectList);
    QString GetID(const QString& table, const QString& column, const QString& where);
    // The catalogue's distinct names whose pinyin contains the Latin text (the server's part
    // of a pinyin search; a file matches inside the engine). Throws TDbError.
    QStringList NamesByPinyin(const QString& text);
    // No value on failure (its message has been shown and logged): callers must not go on
    // as if a count were known.
    [[nodiscard]] std::optional<int> ReadTableRecordCount(const QString& table,
                                                          const QString& where);

    // ---- stock overview --------------------------------------------------------------
    void Read_KCZL_Info(const QString& projectNo, const QString& filter);
    void Read_KCZLPD_Info(const QString& projectNo, const QString& filter);
    QString Delete_KCZL_Info(const QString& projectNo, const QString& rowNo,
                             const QString& itemNo);

    // ---- catalogue (UDM_Catalogue.cpp) ------------------------------------------------
    void Read_JCK_Info(const QString& filter);
    // number is the one GetID proposed. With numberTaken, a number another user has taken
    // since (their add came first) is replaced by the next free one, and numberTaken gets
    // the number stored; without it such a number is refused like any duplicate.
    QString Insert_JCK(const QString& number, const QString& name, const QString& model,
                       const QString& unit, const QString& remark,
                       QString* numberTaken = nullptr);
    QString Update_JCK(const QString& number, const QString& name, const QString& model,
                       const QString& unit, const QString& remark);
    QString Delete_JCK(const QString& number);

    // ---- batch import (UDM_Import.cpp) -----------------------------------------------
    // cell(row, column) is 1-based, as the worksheet numbers them, and may throw TAppError.
    using CellReader = std::function<QString(int row, int column)>;
    // What an import of the worksheet would do, before anything is stored: the heading found
    // (FindImportHeading) and every row's fate against the catalogue (ClassifyImportRows).
    // Returns "" and fills plan, or the reason: a heading refused, a cell or the catalogue
    // not read. Reporting is left to the caller, whose message it is.
    QString Preview_JCKPL(const CellReader& cell, int rowCount, int columnCount,
                          TImportPlan& plan);
    // Inserts the plan's rows marked 新增 whose name, model and unit are still not in the
    // catalogue, numbered with the first free numbers, all in one transaction on
    // ASQLite3Query_JCKPL, and records them as one import (ImportBatch, ImportBatchItem)
    // that Undo_Import removes. progress(rowsDone) is called every few hundred rows. Returns
    // the failure's text (nothing stored) or empty; added receives the count inserted.
    QString Import_JCKPL(const TImportPlan& plan, const QString& fileName, int& added,
                         const std::function<void(int rowsDone)>& progress = {});
    // The same for the template's layout taken as it is, without heading or row checks:
    // rows from 2 on until the first empty first cell, columns 1-4.
    QString Import_JCKPL(const CellReader& cell, int& added,
                         const std::function<void(int rowsDone)>& progress = {});

    struct TImportBatch {
        qint64 id = 0; // 0: no import recorded
        QString time, fileName;
        int count = 0;
        bool undone = false;
    };
    // The latest import recorded. No value when the read failed (its message shown).
    std::optional<TImportBatch> Read_LastImport();
    // Removes the items the import added, in one transaction, unless any of them is used by a
    // balance row or a movement: then nothing changes and inUse names them ("名称 规格 单位").
    // Items changed since the import (or whose number went to another item) stay; kept counts
    // them. Returns the failure's text (shown and logged), "" otherwise.
    QString Undo_Import(qint64 batch, QStringList& inUse, int& removed, int& kept);

    // ---- projects (UDM_Projects.cpp) --------------------------------------------------
    // A project's twelve columns in the order Insert_XM and Update_XM take their values.
    static const QStringList& ProjectColumns();
    // Fills the project list; filter is empty or a whole " where ..." condition.
    void Read_XM_Info(const QString& filter);
    // Twelve values in ProjectColumns() order; each returns the failure's text, empty on
    // success. Values are stored without their surrounding blanks; Update_XM finds the row
    // by the contract number exactly as given.
    QString Insert_XM(const QStringList& values);
    QString Update_XM(const QStringList& values);
    // The project with all its export-out, storage-in and balance rows, in one transaction.
    QString Delete_XM(const QString& contractNo);
    // The current project as stored: contract number and project name. No value when the
    // read failed (its message shown): the caller keeps the project it had.
    std::optional<std::pair<QString, QString>> Read_CurrentProject();

    // ---- storage-in and export-out (UDM_Movements.cpp) --------------------------------
    // Each write changes the movement and the item's balance row of the project in one
    // transaction and returns "" or the failure's text; the lists are left closed for the
    // caller to re-read.
    void Read_XMRK_Info(const QString& filter);
    QString Insert_XMRK(const QString& itemNo, const QString& quantity, const QString& date,
                        const QString& projectNo, const QString& remark);
    QString Update_XMRK(const QString& recordNo, const QString& itemNo,
                        const QString& newQuantity, const QString& oldQuantity,
                        const QString& date, const QString& remark);
    QString Delete_XMRK(const QString& recordNo, const QString& quantity);
    void Read_XMCK_Info(const QString& filter);
    QString Insert_XMCK(const QString& itemNo, const QString& quantity, const QString& date,
                        const QString& projectNo, const QString& remark);
    QString Update_XMCK(const QString& recordNo, const QString& itemNo,
                        const QString& newQuantity, const QString& oldQuantity,
                        const QString& date, const QString& remark);
    QString Delete_XMCK(const QString& recordNo, const QString& quantity);
    // The editors choose an item by its number: the catalogue items of a name and model (in
    // number order) with their units. False when the read failed (its message shown).
    bool Read_ItemUnits(const QString& name, const QString& model, QStringList& units,
                        QStringList& itemNos);
    // The item's stock in the project as stored, "" without a balance row; no value when the
    // read failed (its message shown).
    std::optional<QString> Read_ItemStock(const QString& itemNo, const QString& projectNo);
    // Whether the project already has a storage-in of the item with the same quantity (by
    // value: "5" and "5.0" are the same) dated that day (UDM_SameReceipt.cpp); no value when
    // the read failed (its message shown).
    std::optional<bool> Has_SameStorage(const QString& itemNo, const QString& quantity,
                                        const QString& day, const QString& projectNo);

    // ---- data maintenance (UDM_Maintenance.cpp) ---------------------------------------
    // The differences the balance check found (maintenance window); rows of temp.KCHD.
    TQuery ASQLite3Query_KCHD{ASQLite3DB};
    // Compares every balance row of every project with its movements and lists the
    // differences in ASQLite3Query_KCHD; their number, none on failure.
    std::optional<int> Check_KCHD();
    // Rebuilds the balance rows of the differences that have an item and a project from
    // their movements in one transaction, logs every change and checks again. Error text;
    // changed receives the number of rows written.
    QString Rebuild_KCHD(int* changed = nullptr);
    // A verified copy of the open file under fileName, made on a connection of its own that
    // waits a bounded time for another program's lock; on a server pg_dump's archive of the
    // server's database (Maintenance::DumpServerDatabase). task runs it (default: at once).
    // Error text.
    QString Backup_Database(const QString& fileName, Maintenance::TLongTask* task = nullptr);
    // Why nothing is restored on a server, and with what it is done there.
    static QString ServerRestoreText();
    // The full test of a file offered for a restore (never the open file itself; on a server
    // refused with ServerRestoreText); the engine's words behind a problem go to the run log
    // only.
    Maintenance::TDatabaseFileInfo Test_RestoreFile(const QString& candidate,
                                                    Maintenance::TLongTask* task = nullptr);
    // Tests candidate, backs the open file up into backupFolder (safetyCopy receives that
    // copy's path), replaces the file's content with candidate's rows in one transaction and
    // opens the connection again; every list is left closed. Error text; on failure the
    // file's content is unchanged.
    QString Restore_Database(const QString& candidate, const QString& backupFolder,
                             QString* safetyCopy = nullptr, Maintenance::TLongTask* task = nullptr);
    // Closes every list and the connection and opens the same file again. Error text.
    QString ReopenDatabase();
    // The open file's full path; "" when none is open.
    QString DatabaseFileName() const;


    // ---- reports (UDM_Reports.cpp) ----------------------------------------------------
    // Dates are "yyyy-MM-dd" texts, both ends of a range included; a stored date is compared
    // by its text, so one carrying a time still belongs to its day.
    struct TReportTotals {
        TDecimal opening, in, out, closing;
        TDecimal later; // ledger: what moved after the range (book stock = closing + later)
        int rows = 0;   // summary: items listed
        // summary: every row has the same unit (quantities of different units add to nothing)
        bool oneUnit = true;
    };
    TQuery ASQLite3Query_TZ{ASQLite3DB};  // item ledger, rows computed by Read_ItemLedger
    TQuery ASQLite3Query_SFC{ASQLite3DB}; // period summary, rows of temp.RPT_SFC
    // The item's movements in the project within the range, oldest first (storage-ins before
    // export-outs of a day, then by record number), after a first row "期初结存"; each row
    // carries the running balance. No value when the read failed (its message shown).
    std::optional<TReportTotals> Read_ItemLedger(const QString& projectNo, const QString& itemNo,
                                                 const QString& from, const QString& to);
    // One row per item of the project that moved within the range or has a non-zero opening
    // balance; filter is "" or a condition fragment starting with " and " on SBMC/SBGG. The
    // totals are those of the listed rows.
    std::optional<TReportTotals> Read_PeriodSummary(const QString& projectNo, const QString& from,
                                                    const QString& to, const QString& filter);
    // One line of a printed receipt or issue slip.
    struct TDocumentLine {
        qint64 recordNo = 0;
        QString name, model, unit, quantity, remark;
    };
    // Every storage-in (or export-out) of the project on the day of the given record, in
    // record order; the day is the record's. No value when the read failed.
    std::optional<std::vector<TDocumentLine>> Read_DayDocument(bool storageIn,
                                                               const QString& recordNo,
                                                               QString* day = nullptr);
    // "RK20241105-12": kind, day and the day's first record number; the same sheet printed
    // again gets the same number.
    static QString DocumentNumber(bool storageIn, const QString& day, qint64 firstRecordNo);

    // ---- stock count (UDM_StockTake.cpp) ----------------------------------------------
    // A count in progress (at most one per project) keeps the counted quantities until it is
    // posted or discarded; the book quantity is always the stock as it stands.
    struct TStockTakeRow {
        QString itemNo, name, model, unit;
        QString book;    // the balance row's stock
        QString counted; // as typed; "" while not counted
    };
    struct TStockTake {
        QString countNo; // "" when no count is in progress
        QString date;    // the count's date, yyyy-MM-dd
        std::vector<TStockTakeRow> rows; // items in stock, and items counted, in list order
    };
    struct TStockTakeResult {
        QString date;
        int rows = 0, surplus = 0, shortage = 0; // counted, posted as storage-in / export-out
    };
    // No value when the read failed (its message shown).
    std::optional<TStockTake> Read_StockTake(const QString& projectNo);
    // The counted sheet kept with a posted count (a line of 盘点记录, PDLSXH): each counted
    // item as it was named, its book quantity before the post and its count, in counting
    // order (UDM_StockTakeSheet.cpp). Empty for counts posted before sheets were kept; no
    // value when the read failed (its message shown).
    std::optional<std::vector<TStockTakeRow>> Read_StockCountSheet(const QString& historyNo);
    // Inside the post's transaction: the sheet before any adjustment, then its history line.
    void KeepCountSheet(const QString& countNo, const QString& projectNo);
    void AttachCountSheet(const QString& countNo, const QString& projectNo);
    // Keeps the counted quantity of an item ("" forgets it); the first one opens the count with
    // the date given, or joins the count another user opened meanwhile. countNo: the count the
    // caller shows ("" for none); a quantity for a count posted or discarded since is refused.
    // Error text.
    QString Save_StockTakeCount(const QString& projectNo, const QString& itemNo,
                                const QString& counted, const QString& date,
                                const QString& countNo = QString());
    QString Save_StockTakeDate(const QString& projectNo, const QString& date);
    QString Discard_StockTake(const QString& projectNo);
    // In one transaction: each surplus a storage-in, each shortage an export-out of the item,
    // dated the count's date with the remark "盘点调整（date）"; then the count is closed and
    // a line of it goes to the history. Error text.
    QString Post_StockTake(const QString& projectNo, TStockTakeResult* result = nullptr);
    // Posted counts of the project, newest first.
    TQuery ASQLite3Query_PDLS{ASQLite3DB};
    void Read_StockTakeHistory(const QString& projectNo);
    // Why a counted quantity cannot be kept ("" when it can): the quantities of the editors,
    // and 0.
    static QString StockTakeCountProblem(const QString& text);

    // ---- transfers between projects (UDM_Transfers.cpp) ------------------------------
    // The two halves (an export-out here, a storage-in there) are linked: a change of quantity
    // or date, or a delete, of either half through Update_/Delete_XMRK/XMCK acts on both.
    struct TTransferPartner {
        QString recordNo;  // "" when the record is no half of a transfer
        QString projectNo; // the other half's project
    };
    // False when the read failed (its message shown).
    bool Read_TransferPartner(bool storageIn, const QString& recordNo, TTransferPartner& partner);
    // The projects material may go to: all but exceptProject, by contract number.
    bool Read_TransferTargets(const QString& exceptProject, QStringList& numbers,
                              QStringList& names);
    // In one transaction: an export-out from fromProject ("调拨至 <toProject>"), a storage-in
    // to toProject ("由 <fromProject> 调入") and their link. Error text.
    QString Insert_Transfer(const QString& itemNo, const QString& quantity, const QString& date,
                            const QString& fromProject, const QString& toProject);

    // ---- logins (UDM_Login.cpp) ---------------------------------------------------------
    // A user's stored password (LGDLMM); no value when it cannot be read (logged only: the
    // caller decides what the user hears). An unknown user reads as "".
    std::optional<QString> Read_LoginPassword(const QString& user);
    // Replaces the user's stored password by newStored only while it still is oldStored, so a
    // change made meanwhile elsewhere stays. A failure is logged only. True when written.
    bool Upgrade_LoginPassword(const QString& user, const QString& oldStored,
                               const QString& newStored);
    // Started with TServerConnection::loginFirst and not connected yet.
    bool AwaitsServerLogin() const { return !m_pendingServer.isEmpty(); }
    const QString& PendingServer() const { return m_pendingServer; }
    // Connects to the server as the role with its typed password (empty: ~/.pgpass or
    // PGPASSWORD), makes the schema in an empty database and checks the role's grants. Returns
    // the reason in Chinese when it cannot go on (nothing kept open), "" when connected.
    QString LoginToServer(const QString& role, const QString& password);
    // The grants the connected role lacks for working as a storekeeper, named in Chinese
    // ("" when it has them); readOnlyRole is set when it may read every table but write none.
    QString CheckServerGrants(bool& readOnlyRole);
    // Logged in by the server (LoginToServer): the role's name, else "".
    const QString& ServerRole() const { return m_serverRole; }
    // The server role's own password: the old one checked by the server (a second login),
    // the new one sent as a SCRAM verifier. "原密码不正确，请重新输入！" for a wrong old one,
    // another failure's text (shown and logged), "" when changed.
    QString ChangeServerPassword(const QString& oldPassword, const QString& newPassword);
    // The server accepts no writes (a standby, default_transaction_read_only, a role that may
    // only read): set at the login; windows grey their writes.
    bool ReadOnly() const { return m_readOnly; }

    // ---- schema additions (UDM_Schema.cpp) --------------------------------------------
    // Indexes later versions rely on for speed, created in files made before them (after a
    // copy of the file into Backup/). Returns the failure's text, "" when all are there.
    // backup false: the caller has just made its own copy (a restore's safety copy).
    QString ApplySchemaAdditions();
    static const QStringList& SchemaAdditions();


    // Runs body in one transaction: commits when it returns; on any failure rolls back, shows
    // and logs it as `operation` with its fixed message, and returns the failure's text ("" on
    // success). Defined in UDMAttempt.h.
    template <typename Body>
    QString InTransaction(const QString& operation, const QString& fixedMessage, Body&& body);

    // Shows and logs a failure the way every operation does.
    void ReportFailure(const QString& operation, const QString& fixedMessage,
                       const QString& failureText, bool show = true);

private:
    TDMProject(bool server, const QString& target, const QString& appPath,
               std::function<void(const QString& text)> showError, bool connectNow = true);
    // Opens the file (busy wait, page cache, the pinyin search) or the server (its schema made
    // in an empty database) as every run wants it. Throws TDbError.
    void openConnection(const QString& target, bool server = false);
    void createServerSchema();
    QString importRows(const std::vector<TImportRow>& rows, const QString& fileName, int& added,
                       const std::function<void(int rowsDone)>& progress);

    QString m_openError;
    QString m_pendingServer; // connection string awaiting LoginToServer
    QString m_serverRole;
    void keepUsersFromTheGroups();
    bool m_readOnly = false;
};

extern TDMProject* DMProject;

// A record number placed bare into a statement must be an integer; anything else is a
// conversion failure rather than statement text.
QString BareNumber(const QString& text);

// The condition of a substring search of a column: "<column> like '%text%'" as ever. In the
// item name SBMC a text of Latin letters (and digits) also finds the names whose pinyin
// initials or whole pinyin contain it, through the connection's PinyinMatch(name, text).
// On a server (DMProject's connection) the match is "ilike", as blind to letter case as the
// file's like, and the pinyin matches are found here (NamesByPinyin) and named in the condition.
QString ColumnContains(const QString& column, const QString& text);
