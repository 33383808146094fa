#pragma once
// The stored form of a program password: a slow salted Argon2id hash made by libsodium
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), so nobody who reads table Login, a copy of the
// file or a server dump gets a password back. Older rows still hold the reversible scrambled
// text; they are replaced by a hash at their user's next successful login.
#include <QString>
#include <initializer_list>
#include <optional>

namespace PasswordHash {

// A fresh hash of the password's UTF-8 bytes (new random salt every time). Throws TAppError
// only when the machine has not the memory the hash needs.
QString Make(const QString& password);
// True for a text Make wrote (whatever its limits), false for a scrambled text.
bool IsHash(const QString& stored);
// True when the password is the one behind a hash; false for anything else, never throws.
bool Verify(const QString& stored, const QString& password);
// True when the stored text should be written again: a scrambled text, or a hash made with
// limits other than the program's.
bool NeedsUpgrade(const QString& stored);

// Which of the typed forms is the password behind the stored text (a hash, or an older
// scrambled text), tried in order; no value when none is. A scrambled text that cannot be
// read raises the conversion error it always did.
std::optional<QString> Matching(const QString& stored, std::initializer_list<QString> typed);

// The text with every password a connection string in it may carry replaced by "***":
// "password=..." (bare or quoted, any letter case) and the secret of "scheme://user:secret@".
// Everything the program shows, logs or prints passes through it.
QString MaskPasswords(const QString& text);

// Tests only: the smallest limits libsodium allows, so a suite that logs in hundreds of times
// stays fast. Never called by the program.
void UseFastLimitsForTests();

} // namespace PasswordHash
