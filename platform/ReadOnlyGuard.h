#pragma once
// Writes the user cannot make are greyed rather than failing at their first save: every button
// that would write, in every window, while the database takes no writes (a standby server, a
// read-only role), and every button whose right the logged-in user's role lacks (the reason in
// its tooltip). A button stays grey when a window enables it for a row.
#include "UDM_Rights.h"

#include <QString>
#include <optional>

// From now on, asked anew at every show (DMProject->ReadOnly(), DMProject->May()).
void GreyWritesNotAllowed();
// Whether the button of that object name writes (tests).
bool IsWriteButtonName(const QString& name);
// The right the button needs in the window of that object name; none for a button every role
// may use.
std::optional<TRight> RightOfButton(const QString& window, const QString& button);
