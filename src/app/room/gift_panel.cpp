#include "gift_panel.h"

#include "app_context.h"
#include "auth_state.h"
#include "gifts_api.h"
#include "json_read.h"
#include "money.h"
#include "navigator.h"
#include "notices.h"

#include <QScopeGuard>
#include <cmath>

namespace {

// A money amount of the precheck answer in cents: a number (its integer
// part, held within the sane range) or whole cents as text; the fallback
// when absent or anything else.
qint64 centsOf(const Json& answer, const char* key, qint64 fallback)
{
    const Json* v = jr::member(answer, key);
    if (!v)
        return fallback;
    if (v->is_number())
        return jr::saneInteger(jr::integerPart(answer, key, fallback));
    if (v->is_string())
        return jr::saneInteger(money::parseWhole(qs(v->get_ref<const std::string&>())).value_or(fallback));
    return fallback;
}

} // namespace

GiftPanel::GiftPanel(QObject* parent)
    : ScreenBase(parent), m_gifts(new GadgetListModel<Gift>(this)), m_load(new LoadState(this))
{
    if (auto* ctx = AppContext::instance(); ctx && ctx->auth())
        QObject::connect(ctx->auth(), &AuthState::changed, this, &GiftPanel::balanceChanged);
}

void GiftPanel::open(const QVariantMap& args)
{
    open(args.value(QStringLiteral("roomId")).toString(), args.value(QStringLiteral("onSent")).value<QObject*>());
}

void GiftPanel::open(const QString& roomId, QObject* onSent)
{
    if (m_opened)
        return;
    m_opened = true;
    m_roomId = roomId;
    m_onSent = onSent;
    emit argsChanged();
    _loadCategories();
    _loadGifts();
}

QString GiftPanel::yuanText(qint64 cents)
{
    return money::yuan(cents);
}

QString GiftPanel::balanceText() const
{
    qint64 cents = 0;
    if (auto* ctx = AppContext::instance(); ctx && ctx->auth() && ctx->auth()->user())
        cents = ctx->auth()->user()->balanceCents;
    return QStringLiteral("¥") + yuanText(cents);
}

QString GiftPanel::sendLabel() const
{
    if (m_sending)
        return QStringLiteral("赠送中…");
    const qint64 total = m_selected ? m_selected->starCoins() * m_count : 0;
    return QStringLiteral("赠送  💎") + QString::number(total);
}

void GiftPanel::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged();
}

void GiftPanel::setSending(bool on)
{
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
    emit sendLabelChanged();
}

QCoro::Task<> GiftPanel::_loadCategories()
{
    auto names = co_await m_guard.call(gifts::categories(AppContext::instance()->api()), m_guard.begin(Categories));
    if (!names || names->failed())
        co_return;
    m_categories = std::move(names->value());
    emit categoriesChanged();
}

QCoro::Task<> GiftPanel::_loadGifts()
{
    const ScreenGuard::Ticket ticket = m_guard.begin(Gifts);
    m_load->start();
    auto list = co_await m_guard.call(gifts::list(AppContext::instance()->api(), m_category), ticket);
    // Closed, or a newer category's list is on its way and ends the loading.
    if (!list)
        co_return;
    if (list->ok()) {
        m_gifts->setItems(std::move(list->value()));
        m_selectedIndex = m_gifts->isEmpty() ? -1 : 0;
        m_selected = m_gifts->isEmpty() ? std::nullopt : std::optional<Gift>(m_gifts->at(0));
        emit selectionChanged();
        emit sendLabelChanged();
    } // else the previous list stays
    m_load->settle(m_gifts->count());
}

void GiftPanel::_pickCategory(const QString& name)
{
    // A new list would replace the selection a send is using.
    if (m_busy)
        return;
    m_category = name;
    emit categoryChanged();
    _loadGifts();
}

void GiftPanel::_pickGift(int index)
{
    if (m_busy || index < 0 || index >= m_gifts->count())
        return;
    m_selectedIndex = index;
    m_selected = m_gifts->at(index);
    emit selectionChanged();
    emit sendLabelChanged();
}

void GiftPanel::_pickCount(int count)
{
    if (m_busy || !counts().contains(count))
        return;
    m_count = count;
    emit selectionChanged();
    emit sendLabelChanged();
}

QString GiftPanel::rulesText()
{
    return QStringLiteral("理性消费，量力而行。\n"
                          "\n"
                          "• 虚拟礼物为自愿赠与，不支持反向兑换现金\n"
                          "• 平台不向未成年人提供打赏服务\n"
                          "• 你可在「打赏合规设置」中设定单次/单日限额\n"
                          "\n"
                          "确认已知悉并同意打赏规则？");
}

QString GiftPanel::reminderText(
    const QString& giftName, int count, qint64 amountCents, const Json& precheck, std::optional<qint64> userStarCoins)
{
    // Star coins are shown as the service sent them; when it left one out,
    // the client's own preview stands in (1 yuan = 10 star coins, and the
    // signed-in user's balance) rather than a meaningless word.
    const Json* amountCoins = jr::member(precheck, "amountStarCoins");
    const QString amountCoinsText
        = amountCoins ? jsonTextForm(*amountCoins) : QString::number(std::llround(double(amountCents) / 10.0));
    const Json* balanceCoins = jr::member(precheck, "balanceStarCoins");
    const QString balanceCoinsText
        = balanceCoins ? jsonTextForm(*balanceCoins) : QString::number(userStarCoins.value_or(0));
    const qint64 balanceCents = centsOf(precheck, "balanceCents", 0);
    const qint64 thresholdCents = centsOf(precheck, "remindThresholdCents", 50000);

    return QStringLiteral("你即将送出 ") + giftName + QStringLiteral(" ×") + QString::number(count)
        + QStringLiteral("\n\n金额：¥") + yuanText(amountCents) + QStringLiteral("  =  ") + amountCoinsText
        + QStringLiteral(" 星币\n星币余额：") + balanceCoinsText + QStringLiteral(" 星币（人民币余额 ¥")
        + money::yuan(balanceCents) + QStringLiteral("）\n\n本次金额已达你设置的提醒阈值（¥")
        + QString::number(money::roundedYuan(thresholdCents)) + QStringLiteral("），请确认是否继续。");
}

void GiftPanel::_send()
{
    // While a list loads the grid shows a spinner and the selection is about
    // to be replaced: nothing to send that the user can see.
    if (!m_selected || loading() || m_sending || m_busy)
        return;
    _sendTask();
}

QCoro::Task<> GiftPanel::_sendTask()
{
    const ScreenGuard::Life life = m_guard.life();
    // What is prechecked, confirmed and sent is what was chosen when the
    // button was pressed; the pickers stay locked until the flow ends.
    const Gift gift = *m_selected;
    const int count = m_count;
    setBusy(true);
    const auto unlock = qScopeGuard([this, life] {
        if (life)
            setBusy(false);
    });
    AppContext* ctx = AppContext::instance();

    if (m_rulesPending) {
        QStringList buttons { QStringLiteral("取消"), QStringLiteral("同意并继续") };
        const int answer = co_await ctx->navigator()->showDialog(rulesTitle(), rulesText(), buttons);
        if (!life)
            co_return;
        ctx = AppContext::instance();
        if (!ctx || answer != 1)
            co_return;
        m_rulesPending = false;
        emit rulesPendingChanged();
    }

    const qint64 amount = gift.priceCents * count;
    // A refused precheck is told even when the sheet has gone meanwhile: it
    // answers a payment the user asked for.
    Outcome<Json> checked = co_await attempt(gifts::precheck(ctx->api(), amount));
    if (checked.failed()) {
        if (checked.message())
            notify(*checked.message());
        co_return;
    }
    const Json& precheck = checked.value();
    if (!life)
        co_return;
    ctx = AppContext::instance();
    if (!ctx)
        co_return;

    bool remindAck = false;
    if (precheck.is_object() && jr::flag(precheck, "needConfirm")) {
        std::optional<qint64> userCoins;
        if (ctx->auth() && ctx->auth()->user())
            userCoins = ctx->auth()->user()->starCoinBalance;
        QStringList buttons { QStringLiteral("再想想"), QStringLiteral("确认送出") };
        const QString text = reminderText(gift.name, count, amount, precheck, userCoins);
        const int answer = co_await ctx->navigator()->showDialog(reminderTitle(), text, buttons);
        if (!life || answer != 1)
            co_return;
        remindAck = true;
    }
    co_await _sendWith(gift, count, remindAck);
}

QCoro::Task<> GiftPanel::_sendWith(Gift gift, int count, bool remindAck)
{
    const ScreenGuard::Life life = m_guard.life();
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    const QPointer<QObject> onSent = m_onSent;
    setSending(true);

    // Not through the guard: a sent gift has effects (balance, the room's
    // announcement) that follow even when the sheet was dismissed meanwhile.
    Outcome<Json> sentAnswer = co_await attempt(gifts::send(ctx->api(), m_roomId, gift.id, count, remindAck));
    if (sentAnswer.failed()) {
        if (sentAnswer.message())
            notify(*sentAnswer.message());
        if (life)
            setSending(false);
        co_return;
    }
    const Json& answer = sentAnswer.value();

    // The new balance for the chip and every other screen.
    ctx = AppContext::instance();
    if (AuthState* auth = ctx ? ctx->auth() : nullptr)
        co_await auth->refreshUser();
    ctx = AppContext::instance();

    // The room hears of the gift even if the sheet was dismissed meanwhile.
    if (onSent)
        QMetaObject::invokeMethod(onSent, "onSent", Q_ARG(QString, gift.name), Q_ARG(int, count));
    if (life)
        emit sent(gift.name, count);

    if (!life || !ctx)
        co_return;
    if (answer.is_object()) {
        const Json* compliance = jr::member(answer, "compliance");
        if (compliance && compliance->is_object() && jr::flag(*compliance, "remind"))
            notify(QStringLiteral("理性消费提示：本次打赏金额较大，请量力而行"), 4000);
    }
    QVariantMap result;
    result.insert(QStringLiteral("giftName"), gift.name);
    result.insert(QStringLiteral("count"), count);
    ctx->navigator()->closePage(this, result);
    setSending(false);
}
