#pragma once
// What every write relies on, checked inside its transaction under the row locks that the
// deletes take too (UDM_WriteGuards.cpp): the movement's project and item are still there,
// and rows several writes lock are locked in one order, so no two of our writes deadlock.
#include "UDM_Session.h"

namespace WriteGuards {

// The project and the catalogue item of a new movement exist, and stay until the transaction
// ends (a project or item delete waits for it). Throws TAppError in Chinese when either is gone.
void RequireProjectAndItem(TDbSession& dm, const QString& itemNo, const QString& projectNo);

// Before a project's delete: the project row locked, so movement writes into it wait and then
// find it gone.
void LockProjectForDelete(TDbSession& dm, const QString& projectNo);

// The item's balance rows of the projects, locked in the order of their contract numbers
// (a transfer and its reverse lock the same two rows in the same order). Rows not there yet
// are skipped.
void LockBalances(TDbSession& dm, const QString& itemNo, const QStringList& projects);

} // namespace WriteGuards
