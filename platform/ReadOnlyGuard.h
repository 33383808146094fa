#pragma once
// A database that takes no writes (a standby server, a read-only role): every button that
// would write is greyed in every window, and stays grey when a window enables it for a row.
#include <QString>

// From now on, for as long as the data module's connection is read-only (DMProject->ReadOnly()).
void GreyWritesWhileReadOnly();
// Whether the button of that object name writes (tests).
bool IsWriteButtonName(const QString& name);
