/*
 * Turns names and identity numbers into text fit for storage and back, and makes the masks shown
 * in answers. open() has to run first: it loads or creates a 32-byte master key and derives one
 * key for sealing and another for digests. seal() and unseal() mirror each other around one byte
 * layout, so a change to the layout belongs in both. Without a key seal() and numberDigest()
 * throw, while unseal() reports its failures as nullopt; the masks need no key.
 */
#include "real_name_vault.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace localsvc {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QString kPrefix = QStringLiteral("v1.");

// HMAC-SHA256 with the master as key and the purpose as message. The result is 32 bytes, just what
// AES-256 needs. Changing a purpose string changes the key, and values made with the old one would
// no longer open or match.
QByteArray derive(const QByteArray& master, const char* purpose)
{
    // One file, separate keys per use: the digest key never encrypts and the
    // encryption key never digests.
    return QMessageAuthenticationCode::hash(QByteArray(purpose), master, QCryptographicHash::Sha256);
}

QByteArray createKeyFile(const QString& path)
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        throw std::runtime_error("no random bytes for the real-name key");
    // Created owner-only from the start, so there is no moment in which the
    // key is readable by others; O_EXCL never overwrites an existing key.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the real-name key file " + path.toStdString());
    // close() is checked too, since a write error may only be reported there.
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // A partial file left behind would fail the size check in open() on the next start, and
        // O_EXCL would keep it from being created again.
        QFile::remove(path);
        throw std::runtime_error("cannot write the real-name key file " + path.toStdString());
    }
    return key;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}
unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

} // namespace

// Creates the key file on first use, otherwise loads it. Losing or replacing the file makes every
// value sealed under the old key unreadable.
void RealNameVault::open(const QString& keyFile)
{
    QByteArray master;
    if (!QFileInfo::exists(keyFile)) {
        master = createKeyFile(keyFile);
    } else {
        QFile file(keyFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the real-name key file " + keyFile.toStdString());
        // One byte more than needed is requested, so a file of 33 bytes or more is noticed instead
        // of being silently cut to 32.
        master = file.read(kKeyBytes + 1);
        if (master.size() != kKeyBytes)
            throw std::runtime_error("the real-name key file " + keyFile.toStdString() + " must hold 32 bytes");
        // A key that others can read is no secret: take their access away.
        if (file.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_sealKey = derive(master, "corvane-local real-name seal v1");
    m_digestKey = derive(master, "corvane-local real-name number digest v1");
}

QString RealNameVault::seal(const QString& plain, const QString& context) const
{
    if (!isOpen())
        throw std::runtime_error("the real-name vault is not open");
    const QByteArray text = plain.toUtf8();
    const QByteArray aad = context.toUtf8();
    // Nonce, tag and ciphertext share one buffer. GCM adds no padding: a name of 6 UTF-8 bytes
    // gives 12 + 16 + 6 = 34 bytes, stored as 46 base64 characters after the prefix.
    QByteArray out(kNonceBytes + kTagBytes + text.size(), Qt::Uninitialized);
    unsigned char* nonce = bytes(out);
    unsigned char* tag = nonce + kNonceBytes;
    unsigned char* cipherText = tag + kTagBytes;
    // GCM must not reuse a nonce under the same key, so each call draws a new one.
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        throw std::runtime_error("no random bytes for a nonce");
    Cipher ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int tail = 0;
    // The order matters: the nonce length is set before key and nonce are loaded, the context goes
    // in first with a null output, which marks it as associated data, and the tag can be read only
    // after the final step.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(m_sealKey), nonce) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(aad), int(aad.size())) == 1
        && EVP_EncryptUpdate(ctx.get(), cipherText, &length, bytes(text), int(text.size())) == 1
        && EVP_EncryptFinal_ex(ctx.get(), cipherText + length, &tail) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    if (!ok)
        throw std::runtime_error("real-name encryption failed");
    return kPrefix + QString::fromLatin1(out.toBase64(kB64));
}

// Opens a value made by seal() under the same key and context. A missing prefix, bad base64, too
// few bytes or a failed tag check all give nullopt, so callers handle one outcome.
std::optional<QString> RealNameVault::unseal(const QString& sealed, const QString& context) const
{
    if (!isOpen() || !sealed.startsWith(kPrefix))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(kPrefix.size()).toLatin1(), kB64);
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    QByteArray in = decoded.decoded;
    // May be 0: exactly 28 decoded bytes are a sealed empty text.
    const qsizetype textSize = in.size() - kNonceBytes - kTagBytes;
    const QByteArray aad = context.toUtf8();
    QByteArray plain(textSize, Qt::Uninitialized);
    unsigned char* nonce = bytes(in);
    unsigned char* tag = nonce + kNonceBytes;
    unsigned char* cipherText = tag + kTagBytes;
    Cipher ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int tail = 0;
    // The expected tag is set before the final call, which does the actual verification. Bytes in
    // plain are unverified until then and are dropped if it fails.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(m_sealKey), nonce) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(aad), int(aad.size())) == 1
        && EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, cipherText, int(textSize)) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1
        && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &tail) == 1;
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

// Trimming and upper-casing come first, so a final "x" and "X" give the same digest.
QString RealNameVault::numberDigest(const QString& number) const
{
    if (!isOpen())
        throw std::runtime_error("the real-name vault is not open");
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(number.trimmed().toUpper().toUtf8(), m_digestKey, QCryptographicHash::Sha256)
            .toHex());
}

QString RealNameVault::maskName(const QString& name)
{
    // Split into code points, so a first character outside the basic plane is not cut in half.
    const QList<uint> chars = name.toUcs4();
    if (chars.isEmpty())
        return QString();
    const char32_t first = char32_t(chars.front());
    return QString::fromUcs4(&first, 1) + QString(chars.size() - 1, QLatin1Char('*'));
}

// Keeps the first 3 and last 4 characters: 18 characters become 3 + 11 stars + 4. Under 8
// characters everything is starred, since the two ends would show all of it.
QString RealNameVault::maskNumber(const QString& number)
{
    if (number.size() < 8)
        return QString(number.size(), QLatin1Char('*'));
    return number.left(3) + QString(number.size() - 7, QLatin1Char('*')) + number.right(4);
}

} // namespace localsvc
