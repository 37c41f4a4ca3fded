/*
 * Carries the account as a plain value that QML can read. All properties are CONSTANT, so a
 * binding gets no signal when a single field changes.
 */
#pragma once
#include "json.h"

#include <QObject>
#include <QString>
#include <optional>

// The signed-in user's record.
struct User {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString nickname MEMBER nickname CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(QString role MEMBER role CONSTANT)
    Q_PROPERTY(qint64 balanceCents MEMBER balanceCents CONSTANT)
    Q_PROPERTY(qint64 starCoinBalance MEMBER starCoinBalance CONSTANT)
    Q_PROPERTY(qint64 withdrawableCents MEMBER withdrawableCents CONSTANT)
    Q_PROPERTY(QString bio READ bioText CONSTANT)
    Q_PROPERTY(QString realNameStatus MEMBER realNameStatus CONSTANT)
    Q_PROPERTY(bool isRealNameVerified READ isRealNameVerified CONSTANT)

public:
    QString id;
    QString nickname = QStringLiteral("用户");
    // Here an absent value differs from an empty one; avatarUrlText() gives QML an empty string
    // for both.
    std::optional<QString> avatarUrl;
    QString role = QStringLiteral("user");
    qint64 balanceCents = 0;
    qint64 starCoinBalance = 0;
    qint64 withdrawableCents = 0;
    // Optional in the same way as avatarUrl, and flattened by bioText().
    std::optional<QString> bio;
    QString realNameStatus = QStringLiteral("unverified");

    // The match is exact and case-sensitive: the default "unverified", "Verified" or an empty
    // status all give false.
    bool isRealNameVerified() const { return realNameStatus == QLatin1String("verified"); }
    QString avatarUrlText() const { return avatarUrl.value_or(QString()); }
    QString bioText() const { return bio.value_or(QString()); }

    // Throws JsonKindError when a text field holds another kind.
    static User fromJson(const Json& json);
    // The lenient integer rule of the user record.
    static qint64 lenientInteger(const Json* value);
};
Q_DECLARE_METATYPE(User)
