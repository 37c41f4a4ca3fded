/*
 * Holds plain value records that carry service data from JSON to QML. A reply's list goes through
 * recordsFromJson, which calls the fromJson of the record type for each element; QML then reads
 * the fields by property name. The properties are constant and have no change signal, so new data
 * reaches a view by replacing the record, not by editing it in place. Optional fields let C++ tell
 * "not sent" from "sent empty", a difference the text accessors drop for QML. Apart from times,
 * the member defaults equal the fallbacks used when reading, so the two must be changed together.
 */
#pragma once
// The service's JSON records as the client keeps them. Each is read by its
// fromJson, lenient about absence and strict about kind (JsonKindError fails
// the whole record). Gadget properties give QML the same fields, with "none"
// shown as the empty text.
#include "json.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <algorithm>
#include <optional>

// Makes the accessor that a property's READ names: CORVANE_OPT_TEXT(coverUrl) defines
// coverUrlText(). A new optional text needs the member, this line and the property together. The
// macro is undefined again at the end of the header, so it does not leak into the files that
// include it.
#define CORVANE_OPT_TEXT(name)                                                                                         \
    QString name##Text() const                                                                                         \
    {                                                                                                                  \
        return name.value_or(QString());                                                                               \
    }

// A live room as lists and the player see it, with the host's details flattened into the room
// itself.
struct Room {
    // Q_GADGET leaves private access behind it, even in a struct. The "public:" after the
    // properties is what makes the members reachable, here and in the records below.
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    // The id again under a name a QML delegate can declare (a QML property cannot be called id).
    Q_PROPERTY(QString roomId MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString coverUrl READ coverUrlText CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(qint64 viewerCount MEMBER viewerCount CONSTANT)
    Q_PROPERTY(QString playUrlHls READ playUrlHlsText CONSTANT)
    Q_PROPERTY(QString playUrlFlv READ playUrlFlvText CONSTANT)
    Q_PROPERTY(QString hostNickname READ hostNicknameText CONSTANT)
    Q_PROPERTY(QString hostAvatarUrl READ hostAvatarUrlText CONSTANT)
    Q_PROPERTY(QString hostId READ hostIdText CONSTANT)
    Q_PROPERTY(QString streamKey READ streamKeyText CONSTANT)
    Q_PROPERTY(bool isLive READ isLive CONSTANT)
    Q_PROPERTY(bool hasPlayUrl READ hasPlayUrl CONSTANT)
public:
    QString id;
    QString title;
    // None means the key was absent or null; an empty text was really sent as empty.
    std::optional<QString> coverUrl;
    QString category = QStringLiteral("综合");
    // Free text from the service; only the exact value "live" has a meaning in this record.
    QString status = QStringLiteral("offline");
    // Held within ±10^15 when read, like the other integers in these records that come through
    // jr::integer.
    qint64 viewerCount = 0;
    std::optional<QString> playUrlHls;
    std::optional<QString> playUrlFlv;
    // Taken from the nested host object first, then from the room's own hostNickname.
    std::optional<QString> hostNickname;
    std::optional<QString> hostAvatarUrl;
    // Always text, even if the service sent a number, so compare it as text.
    std::optional<QString> hostId;
    std::optional<QString> streamKey;

    // The comparison is exact and case-sensitive: "LIVE" or an unknown status is not live.
    bool isLive() const { return status == QLatin1String("live"); }
    // Whether the room carries any play address at all (a present empty one counts).
    bool hasPlayUrl() const { return playUrlHls.has_value() || playUrlFlv.has_value(); }
    // These accessors serve the READ properties above. In C++ use the optional itself where
    // absence matters.
    CORVANE_OPT_TEXT(coverUrl)
    CORVANE_OPT_TEXT(playUrlHls)
    CORVANE_OPT_TEXT(playUrlFlv)
    CORVANE_OPT_TEXT(hostNickname)
    CORVANE_OPT_TEXT(hostAvatarUrl)
    CORVANE_OPT_TEXT(hostId)
    CORVANE_OPT_TEXT(streamKey)

    static Room fromJson(const Json& json);
    // The host's id of a room object: `hostId`, else the `host` object's `id`.
    static std::optional<QString> hostIdOf(const Json& room);
};

// A gift with up to two prices. Code that shows or charges star coins should ask starCoins(),
// which chooses between them, instead of reading priceStarCoins.
struct Gift {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(qint64 priceCents MEMBER priceCents CONSTANT)
    Q_PROPERTY(qint64 priceStarCoins MEMBER priceStarCoins CONSTANT)
    Q_PROPERTY(qint64 starCoins READ starCoins CONSTANT)
public:
    QString id;
    QString name;
    qint64 priceCents = 0;
    // 0 stands for "not given" and makes starCoins() work from priceCents: 0 here with 990 cents
    // gives 99 coins.
    qint64 priceStarCoins = 0;

    // priceStarCoins when at least 1, else priceCents / 10 rounded half away from zero.
    qint64 starCoins() const;
    static Gift fromJson(const Json& json);
};

// One seat in a room's microphone row, with its user when somebody sits there.
struct MicSeat {
    Q_GADGET
    Q_PROPERTY(qint64 seatNo MEMBER seatNo CONSTANT)
    Q_PROPERTY(QString userId READ userIdText CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(bool micOn MEMBER micOn CONSTANT)
    Q_PROPERTY(bool cameraOn MEMBER cameraOn CONSTANT)
    Q_PROPERTY(QString nickname READ nicknameText CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(bool occupied READ occupied CONSTANT)
public:
    qint64 seatNo = 0;
    // Decides together with status whether the seat is taken.
    std::optional<QString> userId;
    QString status = QStringLiteral("empty");
    bool micOn = false;
    bool cameraOn = false;
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;

    // Both conditions are needed: a seat marked "occupied" without a userId counts as free, and so
    // does one with a userId but another status. A present but empty userId still counts as a
    // user.
    bool occupied() const { return status == QLatin1String("occupied") && userId.has_value(); }
    CORVANE_OPT_TEXT(userId)
    CORVANE_OPT_TEXT(nickname)
    CORVANE_OPT_TEXT(avatarUrl)
    static MicSeat fromJson(const Json& json);
};

// One row of the message list: the other person, the last message and the number of unread ones.
struct Conversation {
    Q_GADGET
    Q_PROPERTY(QString peerId MEMBER peerId CONSTANT)
    Q_PROPERTY(QString nickname MEMBER nickname CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(QString lastContent MEMBER lastContent CONSTANT)
    Q_PROPERTY(QDateTime lastCreatedAt MEMBER lastCreatedAt CONSTANT)
    Q_PROPERTY(qint64 unread MEMBER unread CONSTANT)
public:
    QString peerId;
    QString nickname = QStringLiteral("用户");
    std::optional<QString> avatarUrl;
    QString lastContent;
    // Invalid in a default-made record; fromJson always sets it, using the current time when none
    // can be read.
    QDateTime lastCreatedAt;
    qint64 unread = 0;

    CORVANE_OPT_TEXT(avatarUrl)
    static Conversation fromJson(const Json& json);
};

// One message of a conversation. It names only its sender; the receiver's id is checked when read
// but not kept.
struct DirectMessage {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString senderId MEMBER senderId CONSTANT)
    Q_PROPERTY(QString senderNickname MEMBER senderNickname CONSTANT)
    Q_PROPERTY(QString senderAvatarUrl READ senderAvatarUrlText CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)
public:
    // Text even when the service numbers its messages, so do not rely on it for numeric order: as
    // text, "10" sorts before "9".
    QString id;
    QString senderId;
    QString senderNickname = QStringLiteral("用户");
    std::optional<QString> senderAvatarUrl;
    QString content;
    QDateTime createdAt;

    CORVANE_OPT_TEXT(senderAvatarUrl)
    static DirectMessage fromJson(const Json& json);
};

// One entry of the notification list. The body and the room are optional, and the acting user's
// details are not kept.
struct AppNotification {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString body READ bodyText CONSTANT)
    Q_PROPERTY(QString roomId READ roomIdText CONSTANT)
    Q_PROPERTY(bool read MEMBER read CONSTANT)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)
public:
    QString id;
    QString kind = QStringLiteral("system");
    QString title = QStringLiteral("通知");
    std::optional<QString> body;
    std::optional<QString> roomId;
    // Derived from whether readAt was present; the time of reading itself is not kept.
    bool read = false;
    QDateTime createdAt;

    CORVANE_OPT_TEXT(body)
    CORVANE_OPT_TEXT(roomId)
    static AppNotification fromJson(const Json& json);
};

// A followed user and, where the service sent one, the room that goes with them.
struct FollowingUser {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString nickname MEMBER nickname CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(bool isLive MEMBER isLive CONSTANT)
    Q_PROPERTY(QString roomId READ roomIdText CONSTANT)
    Q_PROPERTY(QString roomTitle READ roomTitleText CONSTANT)
public:
    QString id;
    QString nickname = QStringLiteral("用户");
    std::optional<QString> avatarUrl;
    bool isLive = false;
    // Not tied to isLive by this record, so test it for a value before opening a room, even when
    // isLive is true.
    std::optional<QString> roomId;
    std::optional<QString> roomTitle;

    CORVANE_OPT_TEXT(avatarUrl)
    CORVANE_OPT_TEXT(roomId)
    CORVANE_OPT_TEXT(roomTitle)
    static FollowingUser fromJson(const Json& json);
};

// One line of a ranking. The rank is the number the service sent, not the position in the list.
struct RankItem {
    Q_GADGET
    Q_PROPERTY(qint64 rank MEMBER rank CONSTANT)
    Q_PROPERTY(QString userId MEMBER userId CONSTANT)
    Q_PROPERTY(QString nickname READ nicknameText CONSTANT)
    // Whether the service named the user at all ("" is a name it may send).
    Q_PROPERTY(bool hasNickname READ hasNickname CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(qint64 starCoins MEMBER starCoins CONSTANT)
public:
    qint64 rank = 0;
    QString userId;
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;
    // Already settled when read: the sent star coins, or a tenth of amountCents without the
    // remainder. The cents are not kept.
    qint64 starCoins = 0;

    CORVANE_OPT_TEXT(nickname)
    CORVANE_OPT_TEXT(avatarUrl)
    bool hasNickname() const { return nickname.has_value(); }
    static RankItem fromJson(const Json& json);
};

// A top-up offer. The exact amount is amountCents; price() is rounded to whole yuan and meant for
// display.
struct RechargePackage {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 amountCents MEMBER amountCents CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString price READ price CONSTANT)
public:
    QString id;
    // Use this for any calculation: 1950 shows as ¥20, so the label cannot be turned back into the
    // amount.
    qint64 amountCents = 0;
    QString label;

    // "¥" and whole yuan, rounded half up.
    QString price() const;
    static RechargePackage fromJson(const Json& json);
};

// One line of the star-coin account. kind stays the service's own code, for comparing, while
// kindLabel() gives the text to show.
struct StarCoinTxn {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString remark MEMBER remark CONSTANT)
    Q_PROPERTY(qint64 amount MEMBER amount CONSTANT)
    Q_PROPERTY(qint64 balanceAfter MEMBER balanceAfter CONSTANT)
    Q_PROPERTY(QString kindLabel READ kindLabel CONSTANT)
public:
    QString kind;
    QString remark;
    qint64 amount = 0;
    // Taken as sent; it is not worked out from amount.
    qint64 balanceAfter = 0;

    QString kindLabel() const;
    static StarCoinTxn fromJson(const Json& json);
};

// What one gift earned: the gross amount and the host's part of it, both in cents and both as the
// service sent them.
struct EarningItem {
    Q_GADGET
    Q_PROPERTY(QString giftName MEMBER giftName CONSTANT)
    Q_PROPERTY(QString viewerName MEMBER viewerName CONSTANT)
    Q_PROPERTY(qint64 grossCents MEMBER grossCents CONSTANT)
    Q_PROPERTY(qint64 hostCents MEMBER hostCents CONSTANT)
public:
    QString giftName = QStringLiteral("礼物");
    QString viewerName;
    qint64 grossCents = 0;
    qint64 hostCents = 0;
    static EarningItem fromJson(const Json& json);
};

// The totals behind the earnings screen, amounts in cents. Each is a figure of its own from the
// service, so changing one here does not update another.
struct EarningsSummary {
    Q_GADGET
    Q_PROPERTY(qint64 grossCents MEMBER grossCents CONSTANT)
    Q_PROPERTY(qint64 hostCents MEMBER hostCents CONSTANT)
    Q_PROPERTY(qint64 platformCents MEMBER platformCents CONSTANT)
    Q_PROPERTY(qint64 guildCents MEMBER guildCents CONSTANT)
    Q_PROPERTY(qint64 orderCount MEMBER orderCount CONSTANT)
    Q_PROPERTY(qint64 withdrawableCents MEMBER withdrawableCents CONSTANT)
public:
    qint64 grossCents = 0;
    qint64 hostCents = 0;
    qint64 platformCents = 0;
    qint64 guildCents = 0;
    qint64 orderCount = 0;
    qint64 withdrawableCents = 0;
    static EarningsSummary fromJson(const Json& json);
};

// A settlement's state and total. An absent status reads as "pending", so that value can also mean
// that none was sent.
struct Settlement {
    Q_GADGET
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(qint64 totalCents MEMBER totalCents CONSTANT)
public:
    QString status = QStringLiteral("pending");
    qint64 totalCents = 0;
    static Settlement fromJson(const Json& json);
};

// A withdrawal request as listed. The fee is checked when read but not kept, so amountCents is all
// this record knows about the money.
struct Withdrawal {
    Q_GADGET
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QString payChannel MEMBER payChannel CONSTANT)
    Q_PROPERTY(QString payAccount MEMBER payAccount CONSTANT)
    Q_PROPERTY(qint64 amountCents MEMBER amountCents CONSTANT)
public:
    QString status = QStringLiteral("pending");
    QString payChannel;
    // Kept as text in whatever form it was sent, so a numeric account is accepted too.
    QString payAccount;
    qint64 amountCents = 0;
    static Withdrawal fromJson(const Json& json);
};

// A guild as shown in a list. The owner appears by name only, without an id.
struct Guild {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString ownerName MEMBER ownerName CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(qint64 memberCount MEMBER memberCount CONSTANT)
public:
    QString id;
    QString name = QStringLiteral("公会");
    QString ownerName;
    QString description;
    qint64 memberCount = 0;
    static Guild fromJson(const Json& json);
};

// Reads every element of a JSON array with T::fromJson; a non-array or a bad
// element fails the whole list.
template <typename T> QList<T> recordsFromJson(const Json& array, qsizetype maxCount = 1000)
{
    // Lists the screens show are bounded: a reply far longer than what was
    // asked for is cut instead of read (and laid out) whole.
    if (!array.is_array())
        throw JsonKindError("expected a list of records");
    QList<T> out;
    // Reserves no more than will be kept: a reply of 5000 elements reserves 1000 places with the
    // default limit.
    out.reserve(std::min(qsizetype(array.size()), maxCount));
    for (const auto& element : array) {
        // Tested before the element is read, so a bad record beyond the limit cannot fail the
        // list.
        if (out.size() >= maxCount)
            break;
        // An exception from here leaves the function, and the records read so far are dropped with
        // the list.
        out.append(T::fromJson(element));
    }
    return out;
}

#undef CORVANE_OPT_TEXT
