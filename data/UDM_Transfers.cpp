// Transfers between projects: material leaving one site as an export-out and arriving at the
// next as a storage-in, written in one transaction and linked in StockTransfer, so that a
// change or delete of either half reaches the other one in the same transaction.
#include "UDM_Movements.h"

#include "MovementWrites.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_RecycleBin.h"
#include "WriteGuards.h"

namespace {

// A file whose schema additions could not be made has no links: every movement is single.
bool haveLinks(TDbSession& dm) {
    // Every link lookup in this file passes through this test, so on a file without StockTransfer
    // partnerOf finds no partner and the follow-up writes touch only the record itself.
    return Dialect::HasTable(dm.ASQLite3DB, QStringLiteral("StockTransfer"));
}

// The other half of a record, when it is one half of a transfer and the other half is
// still there; recordNo empty otherwise.
TMovementData::TTransferPartner partnerOf(TDbSession& dm, bool storageIn, const QString& recordNo) {
    // A partner with an empty recordNo means "no other half"; every caller tests recordNo before
    // acting on it.
    TMovementData::TTransferPartner partner;
    if (!haveLinks(dm))
        return partner;
    TQuery q(dm.ASQLite3DB);
    // For a storage-in the link is found by its DBSSXH and the export half is returned with its
    // project (SEHTBH); for an export-out the reverse. The inner join to the movement table drops
    // a link whose other half no longer exists, so such a record reads as single.
    q.setSQL(storageIn ? QStringLiteral("select t.DBSEXH, m.SEHTBH from StockTransfer t join "
                                        "StockExport m on m.SEXH=t.DBSEXH where t.DBSSXH=")
                       : QStringLiteral("select t.DBSSXH, m.SSHTBH from StockTransfer t join "
                                        "StockStorage m on m.SSXH=t.DBSSXH where t.DBSEXH="));
    q.setSQL(q.SQL() + BareNumber(recordNo));
    q.Open();
    // Only the first link row is read.
    if (q.RecordCount() > 0) {
        partner.recordNo = q.ValueText(0, 0);
        partner.projectNo = q.ValueText(0, 1);
    }
    return partner;
}

// The StockTransfer column that holds a record's own number: DBSSXH for a storage-in, DBSEXH for
// an export-out.
QString linkColumn(bool storageIn) {
    return storageIn ? QStringLiteral("DBSSXH") : QStringLiteral("DBSEXH");
}

} // namespace

// Gives the other half, which is of the opposite kind (!storageIn), the same quantity and date; an
// empty text and std::nullopt go to the remaining arguments of MovementWrites::Update.
void Transfers::FollowUpdate(TDbSession& dm, bool storageIn, const QString& recordNo,
                             const QString& quantity, const QString& date) {
    const auto partner = partnerOf(dm, storageIn, recordNo);
    if (!partner.recordNo.isEmpty())
        MovementWrites::Update(dm, !storageIn, partner.recordNo, QString(), quantity, date,
                               std::nullopt);
}

// Deletes the link row before deleting the partner, so by the time the partner's delete runs no
// link points back to this record.
void Transfers::FollowDelete(TDbSession& dm, bool storageIn, const QString& recordNo) {
    if (!haveLinks(dm))
        return;
    // The partner must be read before the link row goes: partnerOf finds it only through that row.
    const auto partner = partnerOf(dm, storageIn, recordNo);
    dm.ASQLite3DB.exec(QStringLiteral("delete from StockTransfer where ") + linkColumn(storageIn) +
                       QStringLiteral("=") + BareNumber(recordNo));
    if (!partner.recordNo.isEmpty())
        MovementWrites::Delete(dm, !storageIn, partner.recordNo);
}

// Only on a server: reads this record's item and project, then locks that item's balance rows in
// both its own project and the partner's, through the same WriteGuards::LockBalances that
// Insert_Transfer uses.
void Transfers::LockBothBalances(TDbSession& dm, bool storageIn, const QString& recordNo) {
    if (!dm.ASQLite3DB.isServer())
        return;
    const auto partner = partnerOf(dm, storageIn, recordNo);
    if (partner.recordNo.isEmpty())
        return;
    TQuery q(dm.ASQLite3DB);
    q.setSQL(storageIn ? QStringLiteral("select SSJCKXH, SSHTBH from StockStorage where SSXH=")
                       : QStringLiteral("select SEJCKXH, SEHTBH from StockExport where SEXH="));
    q.setSQL(q.SQL() + BareNumber(recordNo));
    q.Open();
    // A record that is not found locks nothing.
    if (q.RecordCount() > 0)
        WriteGuards::LockBalances(dm, q.ValueText(0, 0), {q.ValueText(0, 1), partner.projectNo});
}

// Removes every link with either half missing; for example, with export 5 deleted, link (5, 9)
// goes even though storage-in 9 remains.
void Transfers::DropLinksOfDeletedHalves(TDbSession& dm) {
    if (haveLinks(dm))
        dm.ASQLite3DB.exec(QStringLiteral(
            "delete from StockTransfer where not exists (select 1 from StockExport where "
            "SEXH=StockTransfer.DBSEXH) or not exists (select 1 from StockStorage where "
            "SSXH=StockTransfer.DBSSXH)"));
}

// True when the read succeeded; partner is then whatever partnerOf gave, possibly with an empty
// recordNo. On failure the message is reported and false returned.
bool TMovementData::Read_TransferPartner(bool storageIn, const QString& recordNo,
                                      TTransferPartner& partner) {
    const auto failure = attempt([&] { partner = partnerOf(*this, storageIn, recordNo); });
    if (failure)
        ReportFailure(QStringLiteral("Read_TransferPartner"), QStringLiteral("读取数据错误！"),
                      *failure);
    return !failure;
}

bool TMovementData::Read_TransferTargets(const QString& exceptProject, QStringList& numbers,
                                      QStringList& names) {
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select PIHTBH, PIXMMC from ProjectInfo where PIHTBH<>") +
                 QuotedStr(exceptProject) + QStringLiteral(" order by PIHTBH"));
        q.Open();
        // The lists are cleared only after the query has opened, so a failure before that leaves
        // their earlier contents; the two lists stay parallel, one entry per project in PIHTBH
        // order.
        numbers.clear();
        names.clear();
        for (int row = 0; row < q.RecordCount(); ++row) {
            numbers << q.ValueText(row, 0);
            names << q.ValueText(row, 1);
        }
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_TransferTargets"), QStringLiteral("读取数据错误！"),
                      *failure);
    return !failure;
}

QString TMovementData::Insert_Transfer(const QString& itemNo, const QString& quantity,
                                    const QString& date, const QString& fromProject,
                                    const QString& toProject) {
    if (const QString refused = Refused(TRight::Movements, QStringLiteral("Insert_Transfer")); !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Insert_Transfer"), QStringLiteral("调拨数据添加失败！"), [&] {
        // These checks throw inside the transaction before anything is written.
        if (TrimText(toProject).isEmpty())
            throw TAppError(QStringLiteral("没有选择调入项目"));
        if (toProject == fromProject)
            throw TAppError(QStringLiteral("调入项目不能是当前项目"));
        if (ASQLite3DB.countRows(QStringLiteral("select 1 from ProjectInfo where PIHTBH=") +
                                 QuotedStr(toProject)) == 0)
            throw TAppError(QStringLiteral("项目“%1”不存在").arg(toProject));
        // Both balance rows in one order: a transfer and its reverse at the same moment would
        // otherwise each hold one and wait for the other.
        WriteGuards::LockBalances(*this, itemNo, {fromProject, toProject});
        // The export-out comes first, then the storage-in; each remark names the other project,
        // and the two new numbers are linked on the next statement.
        const qint64 out = MovementWrites::Insert(*this, false, itemNo, quantity, date, fromProject,
                                                  QStringLiteral("调拨至 ") + toProject);
        const qint64 in = MovementWrites::Insert(*this, true, itemNo, quantity, date, toProject,
                                                 QStringLiteral("由 ") + fromProject +
                                                     QStringLiteral(" 调入"));
        ASQLite3DB.exec(QStringLiteral("insert into StockTransfer(DBSEXH,DBSSXH)values(%1,%2)")
                            .arg(out)
                            .arg(in));
        // The logged key reads "out/in", and the log carries both movements and their link row.
        LogOperation(QStringLiteral("调拨"), fromProject, QStringLiteral("%1/%2").arg(out).arg(in),
                     QString(),
                     LoggedRows::ByTable(ASQLite3DB, {{QStringLiteral("StockExport"), QStringLiteral("SEXH=%1").arg(out)},
                                                      {QStringLiteral("StockStorage"), QStringLiteral("SSXH=%1").arg(in)},
                                                      {QStringLiteral("StockTransfer"), QStringLiteral("DBSEXH=%1").arg(out)}}));
    });
    // Both projects are notified only when the transaction succeeded.
    if (error.isEmpty()) {
        emit Notifier.stockChanged(fromProject);
        emit Notifier.stockChanged(toProject);
    }
    return error;
}
