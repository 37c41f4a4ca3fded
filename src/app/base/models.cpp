/*
 * Turns the service's JSON objects into the client's records and works out the few values derived
 * from them, such as a gift's price in star coins or the label of a star-coin entry. Each fromJson
 * first insists on an object, starts from a default record and fills it through the jr readers,
 * which supply the fallback for an absent key and throw on a wrong kind. Nothing here catches
 * that, so a caller gets a whole record or an exception. Some keys are checked for their kind
 * without being kept.
 */
#include "models.h"

#include "json_read.h"
#include "money.h"

#include <cmath>

Room Room::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "room");
    Room r;
    r.id = jr::text(o, "id", QString());
    r.title = jr::text(o, "title", QString());
    r.coverUrl = jr::textOrNone(o, "coverUrl");
    r.category = jr::text(o, "category", QStringLiteral("综合"));
    r.status = jr::text(o, "status", QStringLiteral("offline"));
    r.viewerCount = jr::integer(o, "viewerCount");
    r.playUrlHls = jr::textOrNone(o, "playUrlHls");
    r.playUrlFlv = jr::textOrNone(o, "playUrlFlv");
    const Json* host = jr::member(o, "host");
    // An absent or null host is fine, but one of another kind fails the room. This check also lets
    // the reads below treat host as an object.
    if (host && !host->is_object())
        throw JsonKindError("room host is not an object");
    std::optional<QString> hostNick = host ? jr::textOrNone(*host, "nickname") : std::nullopt;
    // The nested name wins whenever it is present, even when it is empty. The flat key is read,
    // and its kind checked, only when the nested one is absent or null.
    r.hostNickname = hostNick ? hostNick : jr::textOrNone(o, "hostNickname");
    // Unlike the nickname, the avatar has no flat key to fall back on.
    r.hostAvatarUrl = host ? jr::textOrNone(*host, "avatarUrl") : std::nullopt;
    // Here the order is reversed: the flat hostId comes before the nested id.
    r.hostId = hostIdOf(o);
    r.streamKey = jr::textOrNone(o, "streamKey");
    // These two values are not kept, but a wrong kind in either still fails the room.
    jr::expectNumber(o, "likeCount");
    jr::expectText(o, "startedAt");
    return r;
}

// Uses the text form, so an id sent as the number 42 becomes "42". A null hostId counts as absent
// and leads to the nested id. A host that is not an object gives none here instead of throwing,
// unlike in fromJson.
std::optional<QString> Room::hostIdOf(const Json& room)
{
    if (std::optional<QString> id = jr::textFormOrNone(room, "hostId"))
        return id;
    const Json* host = jr::member(room, "host");
    return host && host->is_object() ? jr::textFormOrNone(*host, "id") : std::nullopt;
}

qint64 Gift::starCoins() const
{
    if (priceStarCoins >= 1)
        return priceStarCoins;
    // For example, 125 cents give 12.5 and so 13 coins, and -125 give -13. Amounts held within
    // ±10^15 are exact as a double, so the conversion loses nothing before the division.
    return qint64(std::llround(double(priceCents) / 10.0));
}

Gift Gift::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "gift");
    Gift g;
    g.id = jr::text(o, "id", QString());
    g.name = jr::text(o, "name", QString());
    g.priceCents = jr::integer(o, "priceCents");
    g.priceStarCoins = jr::integer(o, "priceStarCoins");
    jr::expectText(o, "iconUrl");
    jr::expectText(o, "animation");
    return g;
}

// The texts are read in text form, so a numeric userId is accepted; seatNo still has to be a
// number.
MicSeat MicSeat::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "seat");
    MicSeat s;
    s.seatNo = jr::integer(o, "seatNo");
    s.userId = jr::textFormOrNone(o, "userId");
    s.status = jr::textForm(o, "status", QStringLiteral("empty"));
    // Only JSON true switches these on; a 1 or the text "true" reads as off.
    s.micOn = jr::flag(o, "micOn");
    s.cameraOn = jr::flag(o, "cameraOn");
    s.nickname = jr::textFormOrNone(o, "nickname");
    s.avatarUrl = jr::textFormOrNone(o, "avatarUrl");
    return s;
}

Conversation Conversation::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "conversation");
    Conversation c;
    c.peerId = jr::text(o, "peerId", QString());
    c.nickname = jr::text(o, "nickname", QStringLiteral("用户"));
    c.avatarUrl = jr::textOrNone(o, "avatarUrl");
    c.lastContent = jr::text(o, "lastContent", QString());
    // A missing or unreadable time becomes the moment of reading, so such a conversation looks
    // brand new.
    c.lastCreatedAt = jr::time(o, "lastCreatedAt");
    c.unread = jr::integer(o, "unread");
    jr::expectText(o, "lastSenderId");
    return c;
}

DirectMessage DirectMessage::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "message");
    DirectMessage m;
    // The message id may come as a number or a text, while senderId must be a text.
    m.id = jr::textForm(o, "id", QString());
    m.senderId = jr::text(o, "senderId", QString());
    m.senderNickname = jr::text(o, "senderNickname", QStringLiteral("用户"));
    m.senderAvatarUrl = jr::textOrNone(o, "senderAvatarUrl");
    m.content = jr::text(o, "content", QString());
    m.createdAt = jr::time(o, "createdAt");
    jr::expectText(o, "receiverId");
    return m;
}

AppNotification AppNotification::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "notification");
    AppNotification n;
    n.id = jr::textForm(o, "id", QString());
    n.kind = jr::text(o, "kind", QStringLiteral("system"));
    n.title = jr::text(o, "title", QStringLiteral("通知"));
    n.body = jr::textOrNone(o, "body");
    n.roomId = jr::textOrNone(o, "roomId");
    // The read state is the mere presence of readAt: any value other than null means read. The
    // value is not parsed, so its kind cannot fail the record.
    n.read = jr::member(o, "readAt") != nullptr;
    n.createdAt = jr::time(o, "createdAt");
    jr::expectText(o, "actorId");
    jr::expectText(o, "actorNickname");
    jr::expectText(o, "actorAvatarUrl");
    return n;
}

FollowingUser FollowingUser::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "following user");
    FollowingUser f;
    f.id = jr::text(o, "id", QString());
    f.nickname = jr::text(o, "nickname", QStringLiteral("用户"));
    f.avatarUrl = jr::textOrNone(o, "avatarUrl");
    // isLive and roomId are read independently; neither is derived from the other.
    f.isLive = jr::flag(o, "isLive");
    f.roomId = jr::textOrNone(o, "roomId");
    f.roomTitle = jr::textOrNone(o, "roomTitle");
    jr::expectText(o, "roomCategory");
    jr::expectNumber(o, "viewerCount");
    return f;
}

RankItem RankItem::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "rank entry");
    RankItem r;
    r.rank = jr::integer(o, "rank");
    r.userId = jr::text(o, "userId", QString());
    r.nickname = jr::textOrNone(o, "nickname");
    r.avatarUrl = jr::textOrNone(o, "avatarUrl");
    // Presence decides, not the value: a starCoins of 0 is kept and amountCents is then not looked
    // at. The fallback truncates, so 1259 cents give 125 coins, where Gift::starCoins would round
    // to 126.
    if (jr::member(o, "starCoins"))
        r.starCoins = jr::integer(o, "starCoins");
    else
        r.starCoins = jr::integer(o, "amountCents") / 10; // C++ division truncates toward zero
    return r;
}

QString RechargePackage::price() const
{
    // Half up: 1950 cents -> ¥20, -1950 -> ¥-19.
    return money::wholeLabel(amountCents);
}

RechargePackage RechargePackage::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "recharge package");
    RechargePackage p;
    p.id = jr::text(o, "id", QString());
    p.amountCents = jr::integer(o, "amountCents");
    p.label = jr::text(o, "label", QString());
    jr::expectNumber(o, "bonusCents");
    return p;
}

// Matches the exact kind text. An unknown kind is returned as it came, so an entry of a new kind
// still shows something.
QString StarCoinTxn::kindLabel() const
{
    if (kind == QLatin1String("recharge"))
        return QStringLiteral("充值兑换");
    if (kind == QLatin1String("gift_send"))
        return QStringLiteral("送礼消耗");
    if (kind == QLatin1String("gift_recv"))
        return QStringLiteral("礼物收入");
    if (kind == QLatin1String("refund"))
        return QStringLiteral("退款退回");
    if (kind == QLatin1String("adjust"))
        return QStringLiteral("系统调整");
    return kind;
}

StarCoinTxn StarCoinTxn::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "star-coin entry");
    StarCoinTxn t;
    // The text form accepts any kind, so only the two numbers below can fail an entry that is an
    // object.
    t.kind = jr::textForm(o, "kind", QString());
    t.remark = jr::textForm(o, "remark", QString());
    t.amount = jr::integer(o, "amount");
    t.balanceAfter = jr::integer(o, "balanceAfter");
    return t;
}

EarningItem EarningItem::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "earning");
    EarningItem e;
    e.giftName = jr::textForm(o, "giftName", QStringLiteral("礼物"));
    e.viewerName = jr::textForm(o, "viewerName", QString());
    e.grossCents = jr::integer(o, "grossCents");
    e.hostCents = jr::integer(o, "hostCents");
    // The other two shares are checked for kind but not kept; EarningsSummary does keep its totals
    // for them.
    jr::expectNumber(o, "platformCents");
    jr::expectNumber(o, "guildCents");
    return e;
}

// The totals are taken as sent. They are not added up or compared with one another here, and an
// absent one reads as 0.
EarningsSummary EarningsSummary::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "earnings summary");
    EarningsSummary s;
    s.grossCents = jr::integer(o, "grossCents");
    s.hostCents = jr::integer(o, "hostCents");
    s.platformCents = jr::integer(o, "platformCents");
    s.guildCents = jr::integer(o, "guildCents");
    s.orderCount = jr::integer(o, "orderCount");
    s.withdrawableCents = jr::integer(o, "withdrawableCents");
    return s;
}

Settlement Settlement::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "settlement");
    Settlement s;
    // The status is kept as free text, so a value the client does not know passes through
    // unchanged.
    s.status = jr::textForm(o, "status", QStringLiteral("pending"));
    s.totalCents = jr::integer(o, "totalCents");
    return s;
}

Withdrawal Withdrawal::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "withdrawal");
    Withdrawal w;
    w.status = jr::textForm(o, "status", QStringLiteral("pending"));
    w.payChannel = jr::textForm(o, "payChannel", QString());
    w.payAccount = jr::textForm(o, "payAccount", QString());
    w.amountCents = jr::integer(o, "amountCents");
    jr::expectNumber(o, "feeCents");
    return w;
}

// Every text here is read in text form, so within an object only a memberCount of the wrong kind
// fails the record.
Guild Guild::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "guild");
    Guild g;
    g.id = jr::textForm(o, "id", QString());
    g.name = jr::textForm(o, "name", QStringLiteral("公会"));
    g.ownerName = jr::textForm(o, "ownerName", QString());
    g.description = jr::textForm(o, "description", QString());
    g.memberCount = jr::integer(o, "memberCount");
    return g;
}
