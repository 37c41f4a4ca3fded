/*
 * Creates and checks passwords, and makes random tokens, keys and SMS codes along with digests for
 * them. A password hash is one string carrying its own iteration count and salt, so verifyPassword
 * can repeat the derivation even after the count used for new hashes changes. Tokens and codes get
 * a plain SHA-256 digest instead, so equal input gives an equal digest. The functions share no
 * state beyond the system random generator.
 */
#include "credentials.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace localsvc {

namespace {

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = char(rng->bounded(256));
    return out;
}

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    // OpenSSL's PBKDF2 runs about twenty times faster than a hand-rolled HMAC
    // loop, which lets the iteration count stay high.
    QByteArray key(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations, EVP_sha256(), length,
        reinterpret_cast<unsigned char*>(key.data()));
    // Failure yields an empty key, which verifyPassword rejects by its length.
    return ok == 1 ? key : QByteArray();
}

// Used for both writing and reading. This alphabet has no '$', so the fields of a stored hash
// split unambiguously.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

bool passwordMeetsPolicy(const QString& password)
{
    // Counts UTF-16 units, so an emoji outside the basic plane counts as 2.
    const qsizetype length = password.size();
    bool lower = false, upper = false, digit = false, special = false, space = false;
    // Letters and digits are recognised in ASCII alone; a character such as "é" or "中" counts as
    // special.
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (c.isSpace())
            space = true;
        else if (u >= 'a' && u <= 'z')
            lower = true;
        else if (u >= 'A' && u <= 'Z')
            upper = true;
        else if (u >= '0' && u <= '9')
            digit = true;
        else
            special = true;
    }
    return length >= 8 && length <= 32 && lower && upper && digit && special && !space;
}

QString passwordPolicyMessage()
{
    return QStringLiteral("密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格");
}

QString hashPassword(const QString& password, int iterations)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray key = pbkdf2(password.toUtf8(), salt, iterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64(kB64)), QString::fromLatin1(key.toBase64(kB64)));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), kB64);
    const auto expected = QByteArray::fromBase64Encoding(parts[3].toLatin1(), kB64);
    // An empty stored key must fail here: a zero-length result would equal it, and any password
    // would match.
    if (!salt || !expected || expected.decoded.isEmpty())
        return false;
    const QByteArray& want = expected.decoded;
    const QByteArray key = pbkdf2(password.toUtf8(), salt.decoded, iterations, int(want.size()));
    // The lengths are compared first because CRYPTO_memcmp reads that many bytes from both; its
    // running time doesn't depend on where they differ.
    return key.size() == want.size() && CRYPTO_memcmp(key.constData(), want.constData(), size_t(key.size())) == 0;
}

QString newAccessToken()
{
    return QString::fromLatin1(randomBytes(32).toBase64(kB64));
}

QString randomKey(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toBase64(kB64));
}

QString tokenDigest(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newSmsCode()
{
    // Padded to six digits: 42 becomes "000042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

QString smsCodeDigest(const QString& phone, const QString& scene, const QString& code)
{
    // Phone and scene are part of the digest, so a code issued for one phone or scene doesn't
    // match for another.
    const QByteArray material = (phone + QLatin1Char('|') + scene + QLatin1Char('|') + code).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

} // namespace localsvc
