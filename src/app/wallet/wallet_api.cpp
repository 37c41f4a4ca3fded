/*
 * Turns wallet, earnings and guild requests into HTTP calls through an ApiClient and reads their
 * JSON answers into typed records. Each call is a coroutine taking its client and strings by
 * value, so its own frame keeps them alive across the suspension even when the caller's copies are
 * gone. Nothing is cached between calls. A recharge needs two in order: createOrder yields the
 * order number that payOrder puts in its path. An answer refused for its shape leaves the task as
 * an exception, so callers must be ready to catch one.
 */
#include "wallet_api.h"

#include "json_read.h"

namespace {

// A list answer where null means none.
template <typename T> QList<T> listOrNone(const Json& answer, qsizetype maxCount)
{
    if (answer.is_null())
        return {};
    return recordsFromJson<T>(answer, maxCount);
}

// A key read by its text form, kept short; none when absent or null.
QString textFormOr(const Json& obj, const char* key, const QString& fallback)
{
    return jr::clipText(jr::textForm(obj, key, fallback));
}

} // namespace

namespace wallet {

Order Order::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "recharge order");
    Order order;
    // The camelCase key wins; the snake_case one is looked up only when the first is not found.
    const Json* amount = jr::member(o, "amountCents");
    if (!amount)
        amount = jr::member(o, "amount_cents");
    if (amount) {
        bool ok = false;
        // Parsing the text form lets a number and a quoted number share one path: " 1500 " is
        // trimmed and gives 1500. Text such as "15.5", an empty text or a value beyond 64 bits
        // clears ok, and the amount becomes 0 instead of failing the whole list.
        const qint64 cents = jsonTextForm(*amount).trimmed().toLongLong(&ok);
        order.amountCents = ok ? jr::saneInteger(cents) : 0;
    }
    order.status = textFormOr(o, "status", QString());
    // Only a string counts as an order number here. Otherwise the field keeps its default and the
    // row is still listed, whereas createOrder throws in that case.
    const Json* no = jr::member(o, "orderNo");
    if (no && no->is_string())
        order.orderNo = jr::clipText(qs(no->get_ref<const std::string&>()));
    return order;
}

PayChannel PayChannel::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "payment channel");
    PayChannel c;
    c.channel = textFormOr(o, "channel", QStringLiteral("sandbox"));
    // The channel must be read first because it is the label's fallback: an entry with neither key
    // gets "sandbox" for both.
    c.label = textFormOr(o, "label", c.channel);
    c.live = jr::flag(o, "live");
    return c;
}

QCoro::Task<QList<RechargePackage>> packages(ApiClient api)
{
    // The empty object only fills the parameter that precedes the auth flag.
    const Json answer = co_await api.get(QStringLiteral("/api/v1/wallet/packages"), Json::object(), /*auth=*/false);
    co_return recordsFromJson<RechargePackage>(answer, maxEntries);
}

QCoro::Task<QList<Order>> recharges(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/wallet/recharges"));
    co_return recordsFromJson<Order>(answer, maxEntries);
}

QCoro::Task<QList<PayChannel>> channels(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/pay/channels"), Json::object(), /*auth=*/false);
    co_return recordsFromJson<PayChannel>(answer, maxEntries);
}

QCoro::Task<QString> createOrder(ApiClient api, QString packageId, QString channel)
{
    Json body = Json::object();
    body["packageId"] = ss(packageId);
    body["channel"] = ss(channel);
    const Json answer = co_await api.post(QStringLiteral("/api/v1/wallet/recharge"), std::move(body));
    const Json& o = jr::object(answer, "recharge order");
    const Json* no = jr::member(o, "orderNo");
    // Without an order number there is nothing to pay: a broken answer.
    if (!no || !no->is_string() || no->get_ref<const std::string&>().empty())
        throw JsonKindError("the recharge order has no orderNo");
    // Not clipped, unlike the number in a listed order: payOrder sends it back, and a shortened
    // one would name a different order.
    co_return qs(no->get_ref<const std::string&>());
}

QCoro::Task<> payOrder(ApiClient api, QString orderNo)
{
    // A raw "/" in the number would split the path, so it goes through segment first. The answer's
    // body is ignored; returning without an exception is the success.
    co_await api.post(
        QStringLiteral("/api/v1/wallet/recharge/%1/pay").arg(ApiClient::segment(orderNo)), Json::object());
}

QCoro::Task<qint64> exchange(ApiClient api, qint64 cents)
{
    Json body = Json::object();
    body["cents"] = cents;
    const Json answer = co_await api.post(QStringLiteral("/api/v1/wallet/exchange-star-coins"), std::move(body));
    // The count comes from the answer and is not computed from the cents, so it may differ from
    // the preview the page works out itself.
    co_return jr::integer(jr::object(answer, "exchange"), "coins");
}

QCoro::Task<QList<StarCoinTxn>> starCoinTransactions(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/wallet/star-coin-transactions"));
    co_return listOrNone<StarCoinTxn>(answer, maxEntries);
}

} // namespace wallet

namespace earnings {

QCoro::Task<EarningsSummary> summary(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/earnings/summary"));
    co_return EarningsSummary::fromJson(answer);
}

QCoro::Task<QList<EarningItem>> items(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/earnings"));
    co_return listOrNone<EarningItem>(answer, maxEntries);
}

QCoro::Task<QList<Settlement>> settlements(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/settlements"));
    co_return listOrNone<Settlement>(answer, maxEntries);
}

QCoro::Task<> createSettlement(ApiClient api)
{
    co_await api.post(QStringLiteral("/api/v1/settlements"));
}

QCoro::Task<WithdrawConfig> withdrawConfig(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/withdraw-config"));
    const Json& o = jr::object(answer, "withdrawal configuration");
    WithdrawConfig config;
    // Without this key the default minimum of WithdrawConfig stands.
    if (jr::member(o, "minCents"))
        config.minCents = jr::integer(o, "minCents");
    if (const Json* list = jr::member(o, "channels")) {
        if (!list->is_array())
            throw JsonKindError("the withdrawal channels are not a list");
        // The default channels are dropped only once a real array is at hand. A missing key
        // therefore keeps them, while an empty array leaves no channel at all.
        config.channels.clear();
        for (const Json& code : *list) {
            // Entries past the limit are dropped silently; the ones already read are kept.
            if (config.channels.size() >= maxEntries)
                break;
            config.channels << jr::clipText(jsonTextForm(code), 64);
        }
    }
    co_return config;
}

QCoro::Task<QList<Withdrawal>> withdrawals(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/withdrawals"));
    co_return listOrNone<Withdrawal>(answer, maxEntries);
}

QCoro::Task<> requestWithdrawal(ApiClient api, qint64 amountCents, QString payChannel, QString payAccount)
{
    Json body = Json::object();
    body["amountCents"] = amountCents;
    body["payChannel"] = ss(payChannel);
    body["payAccount"] = ss(payAccount);
    co_await api.post(QStringLiteral("/api/v1/withdrawals"), std::move(body));
}

} // namespace earnings

namespace guilds {

QCoro::Task<std::optional<Guild>> mine(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/guilds/mine"));
    // Any answer that is not an object, null included, reads as having no guild rather than as an
    // error.
    if (!answer.is_object())
        co_return std::nullopt;
    co_return Guild::fromJson(answer);
}

QCoro::Task<QList<Guild>> list(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/guilds"));
    co_return listOrNone<Guild>(answer, maxEntries);
}

QCoro::Task<> create(ApiClient api, QString name)
{
    Json body = Json::object();
    body["name"] = ss(name);
    co_await api.post(QStringLiteral("/api/v1/guilds"), std::move(body));
}

QCoro::Task<> join(ApiClient api, QString guildId)
{
    co_await api.post(QStringLiteral("/api/v1/guilds/%1/join").arg(ApiClient::segment(guildId)));
}

QCoro::Task<> leave(ApiClient api)
{
    // The request names no guild, so it relies on the service knowing which one the user belongs
    // to.
    co_await api.post(QStringLiteral("/api/v1/guilds/leave"));
}

} // namespace guilds
