#pragma once
// The movement writes' inner steps, for operations that write movements as part of a larger
// transaction (count adjustments, transfers). Each runs inside the caller's transaction and
// raises on failure; the balance upkeep and the stock guards are the ones every storage-in
// and export-out goes through.
#include "UDM_Session.h"

namespace MovementWrites {

// The new record's number.
qint64 Insert(TDbSession& dm, bool storageIn, const QString& itemNo, const QString& quantity,
              const QString& date, const QString& projectNo, const QString& remark);
// Quantity and date of a stored record; its remark too when one is given. An itemNo other than
// "" must be the record's own item.
void Update(TDbSession& dm, bool storageIn, const QString& recordNo, const QString& itemNo,
            const QString& newQuantity, const QString& date,
            const std::optional<QString>& remark);
void Delete(TDbSession& dm, bool storageIn, const QString& recordNo);

} // namespace MovementWrites

// The linked halves of a transfer (UDM_Transfers.cpp): every change or delete of a movement
// calls these inside its transaction, so one half never changes without the other.
namespace Transfers {

// The other half takes the same quantity and date (its own remark stays).
void FollowUpdate(TDbSession& dm, bool storageIn, const QString& recordNo,
                  const QString& quantity, const QString& date);
// The other half and the link go too.
void FollowDelete(TDbSession& dm, bool storageIn, const QString& recordNo);
// First in a change or delete of a record that is half of a transfer: both halves' balance
// rows locked in one order, so a change from either side never deadlocks with the other.
void LockBothBalances(TDbSession& dm, bool storageIn, const QString& recordNo);
// After a project's movements were deleted (all of them, or one item's): the links of
// transfers whose half went with them go too; the other half stays as a movement of its own.
void DropLinksOfDeletedHalves(TDbSession& dm);

} // namespace Transfers
