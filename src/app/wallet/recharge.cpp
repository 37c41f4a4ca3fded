#include "recharge.h"

#include "app_context.h"
#include "auth_state.h"
#include "json_read.h"
#include "money.h"
#include "notices.h"

namespace {

ApiClient sharedApi()
{
    AppContext* ctx = AppContext::instance();
    return ctx ? ctx->api() : ApiClient();
}

const User* currentUser()
{
    AppContext* ctx = AppContext::instance();
    AuthState* auth = ctx ? ctx->auth() : nullptr;
    return auth && auth->user() ? &*auth->user() : nullptr;
}

QCoro::Task<> refreshUser()
{
    AppContext* ctx = AppContext::instance();
    if (AuthState* auth = ctx ? ctx->auth() : nullptr)
        co_await auth->refreshUser();
}

// What a failed money step tells the user: the service's own words, or, for
// an answer that cannot be read, that the step did not go through.
QString failureText(const std::optional<QString>& message, const QString& unreadable)
{
    return message ? *message : unreadable;
}

// The whole recharge: the order, its payment, the new balance. Runs to its
// end even when the page is closed meanwhile — an order the user asked to pay
// is paid. Yields the failure text, or none on success.
QCoro::Task<std::optional<QString>> rechargeChain(ApiClient api, QString packageId, QString channel)
{
    const QString unreadable = QStringLiteral("充值失败：服务返回的数据无法识别");
    Outcome<QString> order = co_await attempt(wallet::createOrder(api, packageId, channel));
    if (order.failed())
        co_return failureText(order.message(), unreadable);
    Outcome<Done> paid = co_await attempt(wallet::payOrder(api, order.value()));
    if (paid.failed())
        co_return failureText(paid.message(), unreadable);
    co_await refreshUser();
    co_return std::nullopt;
}

} // namespace

RechargeScreen::RechargeScreen(QObject* parent)
    : ScreenBase(parent), m_packages(new GadgetListModel<RechargePackage>(this)),
      m_channels(new GadgetListModel<wallet::PayChannel>(this)), m_orders(new GadgetListModel<wallet::Order>(this)),
      m_load(new LoadState(this))
{
    connect(m_load, &LoadState::statusChanged, this, &RechargeScreen::loadingChanged);
    connect(m_load, &LoadState::retryRequested, this, [this] {
        m_load->start();
        _load();
    });
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        connect(ctx->auth(), &AuthState::changed, this, &RechargeScreen::userChanged);
}

void RechargeScreen::start(const QVariant& args)
{
    Q_UNUSED(args);
    if (m_started)
        return;
    m_started = true;
    _load();
}

QCoro::Task<> RechargeScreen::_load()
{
    if (!m_guard.isOpen())
        co_return;
    const ScreenGuard::Ticket ticket = m_guard.begin(Everything);
    const ApiClient api = sharedApi();
    // All three are on their way before any answer is awaited.
    auto packagesCall = m_guard.call(wallet::packages(api), ticket);
    auto ordersCall = m_guard.call(wallet::recharges(api), ticket);
    auto channelsCall = m_guard.call(wallet::channels(api), ticket);
    auto packages = co_await std::move(packagesCall);
    auto orders = co_await std::move(ordersCall);
    auto channels = co_await std::move(channelsCall);
    // The page has gone, or a newer load runs and ends the loading itself.
    if (!packages || !orders || !channels)
        co_return;

    if (const std::optional<QString> message = firstMessage(packages, orders, channels)) {
        // A service failure keeps every list as it was; with nothing loaded
        // yet the page has nothing to keep, and shows why with a retry.
        if (!m_load->ready()) {
            m_load->fail(*message);
            co_return;
        }
        notify(*message);
    } else {
        // An answer of the wrong shape keeps its own list as it was.
        if (packages->ok())
            m_packages->setItems(std::move(packages->value()));
        if (orders->ok())
            m_orders->setItems(std::move(orders->value()));
        if (channels->ok())
            m_channels->setItems(std::move(channels->value()));
        if (!m_selected && !m_packages->items().isEmpty())
            m_selected = m_packages->items().first();
        emit selectionChanged();
    }
    m_load->settle(1);
}

void RechargeScreen::selectPackage(const QString& id)
{
    for (const RechargePackage& p : m_packages->items()) {
        if (p.id == id) {
            m_selected = p;
            emit selectionChanged();
            return;
        }
    }
}

void RechargeScreen::selectChannel(const QString& code)
{
    if (code == m_channel)
        return;
    m_channel = code;
    emit selectionChanged();
}

QString RechargeScreen::rechargeLabel() const
{
    if (!m_selected)
        return QStringLiteral("请选择档位");
    return QStringLiteral("确认充值  ") + m_selected->price();
}

QCoro::Task<> RechargeScreen::_recharge()
{
    if (!m_selected || m_recharging)
        co_return;
    const ScreenGuard::Life life = m_guard.life();
    setRecharging(true);
    const std::optional<QString> failure = co_await rechargeChain(sharedApi(), m_selected->id, m_channel);
    notify(failure ? *failure : QStringLiteral("充值成功，余额已更新"));
    if (!life)
        co_return;
    if (!failure)
        co_await _load();
    if (life)
        setRecharging(false);
}

QCoro::Task<> RechargeScreen::_exchange()
{
    if (m_exchanging)
        co_return;
    const std::optional<money::Amount> yuan = money::parseAmount(m_exchangeAmount);
    if (!yuan || yuan->isZero() || yuan->isNegative()) {
        notify(QStringLiteral("请输入有效的兑换金额"));
        co_return;
    }
    const qint64 cents = yuan->rounded(2, jr::maxSaneInteger);
    const ScreenGuard::Life life = m_guard.life();
    setExchanging(true);
    // Not through the guard: an exchange that went through is told, and the
    // balance refreshed, even when the page was closed meanwhile.
    Outcome<qint64> done = co_await attempt(wallet::exchange(sharedApi(), cents));
    if (done.failed()) {
        notify(failureText(done.message(), QStringLiteral("兑换失败：服务返回的数据无法识别")));
        if (life)
            setExchanging(false);
        co_return;
    }
    co_await refreshUser();
    if (life)
        setExchangeAmount(QString());
    notify(QStringLiteral("已兑换 ") + QString::number(done.value()) + QStringLiteral(" 星币"));
    if (!life)
        co_return;
    co_await _load();
    if (life)
        setExchanging(false);
}

void RechargeScreen::setExchangeAmount(const QString& text)
{
    if (text == m_exchangeAmount)
        return;
    m_exchangeAmount = text;
    emit exchangeAmountChanged();
}

QString RechargeScreen::exchangePreview() const
{
    return previewCoins(m_exchangeAmount) + QStringLiteral(" 星币");
}

QString RechargeScreen::balanceText() const
{
    const User* user = currentUser();
    return money::label(user ? user->balanceCents : 0);
}

QString RechargeScreen::starCoinLine() const
{
    const User* user = currentUser();
    return QStringLiteral("💎 ") + QString::number(user ? user->starCoinBalance : 0)
        + QStringLiteral(" 星币（1元=10星币）");
}

QString RechargeScreen::availableText() const
{
    return QStringLiteral("可用 ") + balanceText();
}

void RechargeScreen::setRecharging(bool on)
{
    if (on == m_recharging)
        return;
    m_recharging = on;
    emit rechargingChanged();
}

void RechargeScreen::setExchanging(bool on)
{
    if (on == m_exchanging)
        return;
    m_exchanging = on;
    emit exchangingChanged();
}

QString RechargeScreen::previewCoins(const QString& text)
{
    const std::optional<money::Amount> yuan = money::parseAmount(text);
    return yuan ? yuan->roundedText(1) : QStringLiteral("0");
}

QString RechargeScreen::orderAmountText(qint64 cents)
{
    return money::wholeLabel(cents);
}

QString RechargeScreen::channelIcon(const QString& code)
{
    if (code == QLatin1String("alipay"))
        return QStringLiteral("account_balance_wallet");
    if (code == QLatin1String("wechat"))
        return QStringLiteral("chat_bubble");
    if (code == QLatin1String("bankcard"))
        return QStringLiteral("credit_card");
    return QStringLiteral("science");
}
