// The gift catalogue, the gifting precheck and sending gifts.
#include "api_routes.h"
#include "gifting_rules.h"
#include "ledger.h"
#include "realtime.h"
#include "store.h"

#include <cmath>

namespace localsvc {

namespace {

// Bounds count before it is multiplied by a price, and keeps the cast int(count) in send lossless.
constexpr int kMaxGiftCount = 9999;

// Coin price of one gift. A stored coin price of at least 1 wins; otherwise it is worked out from
// the cents at ten cents a coin, rounded to the nearest with halves going up: 120 cents gives 12,
// 125 cents gives 12.5 and so 13.
qint64 starCoinsOf(const Row& gift)
{
    const qint64 coins = gift.value(QStringLiteral("price_star_coins")).toLongLong();
    if (coins >= 1)
        return coins;
    return qint64(std::llround(double(gift.value(QStringLiteral("price_cents")).toLongLong()) / 10.0));
}

// Holds references, not copies, so the store and the hub must outlive it. The handlers keep no
// state of their own between calls; what one leaves for the next is in the database.
class GiftApi {
public:
    explicit GiftApi(ApiContext context) : s(context.store), hub(context.hub) { }
    Store& s;
    RealtimeHub& hub;
    Database& db() { return s.db(); }

    static Json giftJson(const Row& gift)
    {
        return Json {
            { "id", ss(gift.value(QStringLiteral("id")).toString()) },
            { "name", ss(gift.value(QStringLiteral("name")).toString()) },
            { "priceCents", gift.value(QStringLiteral("price_cents")).toLongLong() },
            { "priceStarCoins", gift.value(QStringLiteral("price_star_coins")).toLongLong() },
            { "iconUrl", ss(gift.value(QStringLiteral("icon_url")).toString()) },
            { "category", ss(gift.value(QStringLiteral("category")).toString()) },
            { "animation", Store::textOrNull(gift.value(QStringLiteral("animation"))) },
        };
    }

    Json categories(HttpCall&)
    {
        // Starting from an explicit array makes an empty table answer [] instead of null.
        Json out = Json::array();
        for (const Row& row : db().all(QStringLiteral("SELECT name FROM gift_categories ORDER BY position")))
            out.push_back(ss(row.value(QStringLiteral("name")).toString()));
        return out;
    }

    // A missing or blank category and the "全部" (all) entry both list the whole catalogue. Other
    // values must match the column exactly, and an unknown one gives an empty array, not an error.
    Json gifts(HttpCall& call)
    {
        const QString category = call.query(QStringLiteral("category")).value_or(QString()).trimmed();
        QList<Row> rows;
        if (category.isEmpty() || category == QStringLiteral("全部"))
            rows = db().all(QStringLiteral("SELECT * FROM gifts ORDER BY position"));
        else
            rows = db().all(QStringLiteral("SELECT * FROM gifts WHERE category = ? ORDER BY position"), { category });
        Json out = Json::array();
        for (const Row& row : rows)
            out.push_back(giftJson(row));
        return out;
    }

    // Dry run of the money side of a send: it writes nothing and reserves nothing. Limits that
    // refuse the amount throw, while a low balance is only reported through "sufficient", so the
    // client can offer a recharge.
    Json precheck(HttpCall& call)
    {
        const auto amount = call.integer("amountCents");
        if (!amount)
            throw badRequest(QStringLiteral("请填写打赏金额"));
        if (*amount <= 0)
            throw badRequest(QStringLiteral("打赏金额必须大于 0"));
        const Row user = s.requireUser(call.user());
        const GiftingSettings settings = GiftingSettings::of(user);
        // Read outside a transaction, so another send may change it right afterwards. That is why
        // send reads the total again and does not rely on an earlier precheck.
        const qint64 today = giftedTodayCents(db(), call.user());
        // A gift the limits refuse is refused here already, with the same
        // message the send would give, so nobody confirms a doomed gift.
        requireGiftAllowed(settings, *amount, today);
        const qint64 coins = user.value(QStringLiteral("star_coins")).toLongLong();
        // The request names no gift, so the coins are estimated from the cents at ten to one: 995
        // cents gives 99.5 and so 100. The charge in send comes from the gift's own coin price.
        const qint64 amountCoins = qint64(std::llround(double(*amount) / 10.0));
        // "allowed" can be a constant because requireGiftAllowed has thrown in the other case. A
        // limit that is not set goes out as null, which keeps it apart from a real limit of 0.
        return Json {
            { "needConfirm", needsReminder(settings, *amount) },
            { "amountCents", *amount },
            { "amountStarCoins", amountCoins },
            { "balanceStarCoins", coins },
            { "balanceCents", user.value(QStringLiteral("balance_cents")).toLongLong() },
            { "remindThresholdCents", settings.remindThresholdCents },
            { "sufficient", coins >= amountCoins },
            { "compliance",
                Json {
                    { "allowed", true },
                    { "remindEnabled", settings.remindEnabled },
                    { "singleMaxCents", settings.singleMaxCents ? Json(*settings.singleMaxCents) : Json(nullptr) },
                    { "dailyMaxCents", settings.dailyMaxCents ? Json(*settings.dailyMaxCents) : Json(nullptr) },
                    { "todayCents", today },
                    { "verificationStatus", ss(settings.verificationStatus) },
                } },
        };
    }

    // Works in three stages: check the request, room and gift; do all reads and writes that
    // concern money in one transaction; then tell the room. A throw in an earlier stage skips the
    // later ones, so the order decides what a refused gift can leave behind.
    Json send(HttpCall& call)
    {
        const QString roomText = call.requireText("roomId", QStringLiteral("请选择直播间"));
        const QString giftId = call.requireText("giftId", QStringLiteral("请选择礼物"));
        const qint64 count = call.integer("count").value_or(1);
        // A client that leaves the flag out counts as not having confirmed, so it gets the
        // conflict below once the amount reaches the threshold.
        const bool remindAck = call.flag("remindAck").value_or(false);
        if (count < 1 || count > kMaxGiftCount)
            throw badRequest(QStringLiteral("礼物数量需在 1 到 %1 之间").arg(kMaxGiftCount));

        bool ok = false;
        // Text that is not a whole number, such as "12a", clears ok and is answered like an
        // unknown room.
        const qint64 roomId = roomText.toLongLong(&ok);
        const auto room = ok ? s.roomRow(roomId) : std::nullopt;
        if (!room)
            throw notFound(QStringLiteral("直播间不存在"));
        const auto gift = db().one(QStringLiteral("SELECT * FROM gifts WHERE id = ?"), { giftId });
        if (!gift)
            throw notFound(QStringLiteral("礼物不存在或已下架"));
        const qint64 hostId = room->value(QStringLiteral("host_id")).toLongLong();
        if (room->value(QStringLiteral("status")).toString() != QLatin1String("live"))
            throw badRequest(QStringLiteral("主播暂未开播，开播后再来送礼吧"));
        // Without this a host could spend star coins on themselves and get the host share back as
        // withdrawable money.
        if (hostId == call.user())
            throw badRequest(QStringLiteral("不能给自己的直播间送礼物"));

        // Two totals run side by side from here. Cents feed the limits, the reminder and the
        // split; coins feed the balance check and the debit. Coins are rounded per gift before
        // multiplying: 3 gifts of 125 cents without a coin price make 375 cents and 13 * 3 = 39
        // coins.
        const qint64 amountCents = gift->value(QStringLiteral("price_cents")).toLongLong() * count;
        const qint64 amountCoins = starCoinsOf(*gift) * count;
        const QString giftName = gift->value(QStringLiteral("name")).toString();

        // Carries out of the transaction what the broadcast and the reply need.
        struct Outcome {
            Row sender;
            qint64 lineId;
            QString at;
            bool remind;
        };
        const Outcome outcome = db().transaction([&] {
            // Read in here, not before, so the settings and balance belong to the same state that
            // the writes below change.
            const Row sender = s.requireUser(call.user());
            const GiftingSettings settings = GiftingSettings::of(sender);
            // The user's limits hold whatever the client showed; the total
            // is read inside the transaction, so two quick sends add up.
            requireGiftAllowed(settings, amountCents, giftedTodayCents(db(), call.user()));
            const bool remind = needsReminder(settings, amountCents);
            // A large amount goes through only after the user confirmed the reminder.
            if (remind && !remindAck)
                throw conflict(QStringLiteral("本次打赏金额已达提醒阈值（¥%1），请确认后再送出")
                                   .arg(yuanText(settings.remindThresholdCents)));
            // Checked ahead of the debit so that the message can name both figures. A balance
            // equal to the price is enough.
            const qint64 balance = sender.value(QStringLiteral("star_coins")).toLongLong();
            if (balance < amountCoins)
                throw ApiError(402,
                    QStringLiteral("星币余额不足：本次需要 %1 星币，当前余额 %2 星币，请先充值")
                        .arg(amountCoins)
                        .arg(balance));
            // One timestamp serves the record, the ledger entries, the chat line and the notice,
            // so they agree. In the record it is also what giftedTodayCents filters on later.
            const QString at = Store::timestamp();
            // The host's guild, if any, takes its share for its owner.
            const auto guild = db().one(QStringLiteral("SELECT g.id, g.owner_id FROM guild_members m "
                                                       "JOIN guilds g ON g.id = m.guild_id WHERE m.user_id = ?"),
                { hostId });
            const GiftSplit split = splitGift(amountCents, guild.has_value());
            // The record comes first because its id becomes the reference in the ledger entries
            // below. The gift's name and the split are stored with it, so later changes to the
            // catalogue do not alter past records. Without a guild, a null integer is bound for
            // guild_id.
            const qint64 recordId = db().insert(
                QStringLiteral("INSERT INTO gift_records(room_id, sender_id, host_id, gift_id, gift_name, count, "
                               "amount_cents, star_coins, host_cents, platform_cents, guild_cents, guild_id, "
                               "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                { roomId, call.user(), hostId, giftId, giftName, count, amountCents, amountCoins, split.hostCents,
                    split.platformCents, split.guildCents,
                    guild ? guild->value(QStringLiteral("id")) : QVariant(QMetaType::fromType<qint64>()), at });
            const QString ref = QString::number(recordId);
            const QString what = QStringLiteral("%1 x%2").arg(giftName).arg(count);
            // The balance was checked above; the debit checks it again itself.
            if (!moveStarCoins(db(), call.user(), -amountCoins,
                    { QStringLiteral("gift_send"), QStringLiteral("gift"), ref, QStringLiteral("送出 ") + what, at }))
                throw ApiError(402, QStringLiteral("星币余额不足，请先充值"));
            // The sender pays in coins but the host is credited in cents, so the two entries are
            // in different units; the shared ref ties them together.
            moveMoney(db(), hostId, Account::Withdrawable, split.hostCents,
                { QStringLiteral("gift_income"), QStringLiteral("gift"), ref, QStringLiteral("礼物收入 ") + what, at });
            // A zero share writes no ledger entry. A host who owns the guild gets both this credit
            // and the one above.
            if (guild && split.guildCents > 0)
                moveMoney(db(), guild->value(QStringLiteral("owner_id")).toLongLong(), Account::Withdrawable,
                    split.guildCents,
                    { QStringLiteral("guild_income"), QStringLiteral("gift"), ref, QStringLiteral("公会分成 ") + what,
                        at });
            const QString nickname = sender.value(QStringLiteral("nickname")).toString();
            // Stored with the payment, and its id becomes the messageId of the broadcast, so the
            // live message and the stored line can be matched.
            const qint64 lineId = s.storeChatLine(roomId, call.user(), nickname, QStringLiteral("gift"),
                QStringLiteral("送出 %1").arg(giftName), giftName, int(count), at);
            s.notify(hostId, QStringLiteral("gift"),
                QStringLiteral("%1 送出 %2 x%3").arg(nickname, giftName).arg(count),
                QStringLiteral("价值 %1 星币，已计入你的收益").arg(amountCoins), roomId, call.user(), at);
            // The user is read again after the debit; the earlier sender row still holds the old
            // balance.
            return Outcome { s.requireUser(call.user()), lineId, at, remind };
        });

        // Sent only after the transaction has returned, so viewers do not see a gift that was
        // refused halfway. Ids go out as text, which keeps 64-bit values exact for JavaScript
        // clients.
        hub.broadcastToRoom(roomId,
            Json {
                { "type", "gift" },
                { "roomId", ss(QString::number(roomId)) },
                { "messageId", ss(QString::number(outcome.lineId)) },
                { "user", Store::userRef(outcome.sender) },
                { "nickname", ss(outcome.sender.value(QStringLiteral("nickname")).toString()) },
                { "content", ss(QStringLiteral("送出 %1").arg(giftName)) },
                { "gift",
                    Json { { "id", ss(giftId) }, { "name", ss(giftName) }, { "count", count },
                        { "iconUrl", ss(gift->value(QStringLiteral("icon_url")).toString()) },
                        { "starCoins", amountCoins } } },
                { "createdAt", ss(outcome.at) },
            });

        // "remind" can be true here only together with remindAck, since the transaction throws
        // otherwise. The balance is the one after the debit.
        return Json {
            { "ok", true },
            { "giftId", ss(giftId) },
            { "count", count },
            { "amountCents", amountCents },
            { "amountStarCoins", amountCoins },
            { "balanceStarCoins", outcome.sender.value(QStringLiteral("star_coins")).toLongLong() },
            { "compliance", Json { { "remind", outcome.remind } } },
        };
    }
};

} // namespace

// The catalogue handlers never ask who is calling and can be public. The other two rely on
// call.user() for limits and balance, so they must stay signed.
void addGiftRoutes(Router& router, ApiContext context)
{
    addApiRoutes<GiftApi>(router, context,
        {
            { "GET", "/api/v1/gift-categories", Access::Public, &GiftApi::categories },
            { "GET", "/api/v1/gifts", Access::Public, &GiftApi::gifts },
            { "POST", "/api/v1/gifts/precheck", Access::Signed, &GiftApi::precheck },
            { "POST", "/api/v1/gifts/send", Access::Signed, &GiftApi::send },
        });
}

} // namespace localsvc
