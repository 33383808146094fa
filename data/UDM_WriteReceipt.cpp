// A write's receipt on a server: the transaction records a random id made here in
// WriteReceipt just before its commit. When the connection breaks while the commit is under
// way, the server may have committed or not, and only the server knows: a new connection asks
// for the id, and the storekeeper is told the truth instead of "nothing saved" for a saved row.
#include "UDM_Session.h"

#include "EngineError.h"
#include "uProgLog.h"

#include <QUuid>

namespace {

const QString& undecidedText() {
    static const QString text = QStringLiteral(
        "与数据库服务器的连接在提交时断开，且无法重新连接，不能确定本次操作是否已保存。请在连接恢复后"
        "刷新列表查看，确认没有这条记录后再重新录入。");
    return text;
}

} // namespace

void TDbSession::CommitWrite() {
    if (!ASQLite3DB.isServer()) {
        Commit();
        return;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASQLite3DB.exec(QStringLiteral("insert into WriteReceipt(WRID) values('%1')").arg(id));
    try {
        Commit();
    } catch (const TDbError& e) {
        if (EngineError::Classify(e) != EngineError::Kind::Connection)
            throw;
        Rollback(); // ends the broken transaction on our side; the next statement reconnects
        std::optional<qint64> found;
        try {
            found = ASQLite3DB.scalarInt(
                QStringLiteral("select count(*) from WriteReceipt where WRID='%1'").arg(id));
        } catch (const TDbError& again) {
            if (LogFile)
                LogFile->AddLog(3, QStringLiteral("TDMProject.CommitWrite"),
                                e.text() + QStringLiteral("\n") + again.text());
            throw TAppError(undecidedText());
        }
        if (LogFile)
            LogFile->AddLog(3, QStringLiteral("TDMProject.CommitWrite"),
                            QStringLiteral("提交时与服务器的连接断开，重新连接后查得本次操作%1（%2）")
                                .arg(found.value_or(0) > 0 ? QStringLiteral("已保存")
                                                           : QStringLiteral("没有保存"),
                                     id));
        if (found.value_or(0) == 0)
            throw;
        // Saved: the operation succeeded, and the lists read again show the row.
    }
}
