#pragma once
// Sealing of real-name data: names and identity numbers are kept encrypted
// (AES-256-GCM, a fresh nonce per value) and numbers are compared through a
// keyed digest, so the database alone reveals neither. The key lives in a
// file of its own, readable by the owner only.
#include <QByteArray>
#include <QString>
#include <optional>

namespace localsvc {

class RealNameVault {
public:
    // Reads the 32-byte key file, creating it (mode 0600) when it does not
    // exist yet. Throws std::runtime_error when it cannot be used.
    void open(const QString& keyFile);
    bool isOpen() const { return !m_sealKey.isEmpty(); }

    // "v1." + base64url(nonce | tag | ciphertext). `context` is bound to the
    // value (as associated data), so a value copied to another user's row or
    // field no longer opens.
    QString seal(const QString& plain, const QString& context) const;
    std::optional<QString> unseal(const QString& sealed, const QString& context) const;

    // Keyed digest of a normalised identity number (hex), for finding the
    // same number on another account without storing it.
    QString numberDigest(const QString& number) const;

    // What may leave the service.
    static QString maskName(const QString& name); // "张**"
    static QString maskNumber(const QString& number); // "110***********123X"

private:
    QByteArray m_sealKey;
    QByteArray m_digestKey;
};

} // namespace localsvc
