#pragma once
// Passwords, access tokens and SMS codes. Only salted digests are stored.
#include <QString>

namespace localsvc {

// The client's password rule: 8-32 UTF-16 units, a lower-case and an
// upper-case ASCII letter, a digit, a special character, no white space.
bool passwordMeetsPolicy(const QString& password);
QString passwordPolicyMessage();

// "pbkdf2-sha256$<iterations>$<salt b64>$<key b64>"
QString hashPassword(const QString& password, int iterations);
bool verifyPassword(const QString& password, const QString& stored);

// 256 random bits, URL-safe base64 without padding.
QString newAccessToken();
// What the sessions table keys on: the token itself never reaches the disk.
QString tokenDigest(const QString& token);

// Six random digits.
QString newSmsCode();
QString smsCodeDigest(const QString& phone, const QString& scene, const QString& code);

QString randomKey(int bytes);

} // namespace localsvc
