#pragma once
// The rows of a stock count in progress go with what they count: a delete of a project, of an
// item's balance row or of a catalogue item removes them in its own transaction, so a posted
// count never brings back a deleted balance and a reused number starts without a count.
#include "SqlQuery.h"

#include <QString>

namespace CountRows {

// Whether the file has the stock count's tables (they are schema additions, which fail on a
// full disk); false also when that cannot be read.
bool TablesPresent(TConnection& db);

// The project's count in progress, its rows and its posted counts. Throws TDbError.
void ForgetProject(TConnection& db, const QString& projectNo);
// The item's counted rows: in the project's count, or in every count when projectNo is
// empty. Throws TDbError.
void ForgetItem(TConnection& db, const QString& itemNo, const QString& projectNo = QString());

} // namespace CountRows
