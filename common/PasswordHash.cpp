#include "PasswordHash.h"

#include "UPublic.h"

#include <QRegularExpression>
#include <sodium.h>

namespace PasswordHash {

namespace {

// The interactive limits: about 0.1 s and 64 MB per hash on an office machine, slow enough
// that guessing from a stolen row costs days per user, quick enough for a login.
unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void initialise() {
    // Safe to call again; -1 only when the system has no random source at all.
    if (sodium_init() < 0)
        throw TAppError(QStringLiteral("无法初始化密码库 libsodium"));
}

} // namespace

QString Make(const QString& password) {
    initialise();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), opsLimit, memLimit) != 0)
        throw TAppError(QStringLiteral("内存不足，无法计算密码的散列值"));
    return QString::fromLatin1(out);
}

bool IsHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2"));
}

bool Verify(const QString& stored, const QString& password) {
    if (!IsHash(stored) || stored.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    try {
        initialise();
    } catch (const TAppError&) {
        return false;
    }
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool NeedsUpgrade(const QString& stored) {
    if (!IsHash(stored) || stored.size() >= int(crypto_pwhash_STRBYTES))
        return true;
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), opsLimit, memLimit) != 0;
}

std::optional<QString> Matching(const QString& stored, std::initializer_list<QString> typed) {
    if (IsHash(stored)) {
        for (const QString& t : typed)
            if (Verify(stored, t))
                return t;
        return std::nullopt;
    }
    const QString password = UnscrambleText(stored, kPasswordKey);
    for (const QString& t : typed)
        if (password == t)
            return t;
    return std::nullopt;
}

QString MaskPasswords(const QString& text) {
    if (!text.contains(QLatin1String("password"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("://")))
        return text;
    // libpq's keyword form: a quoted value may hold blanks and escaped quotes.
    static const QRegularExpression keyword(
        QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|[^\s'"&]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // The URI form: postgresql://user:secret@host.
    static const QRegularExpression uri(QStringLiteral(R"((://[^\s:/@]*:)[^\s@/]*@)"));
    QString masked = text;
    masked.replace(keyword, QStringLiteral("\\1***"));
    masked.replace(uri, QStringLiteral("\\1***@"));
    return masked;
}

void UseFastLimitsForTests() {
    opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    memLimit = crypto_pwhash_MEMLIMIT_MIN;
}

} // namespace PasswordHash
