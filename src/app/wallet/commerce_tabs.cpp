/*
 * Loads and shows the four money tabs, each built on CommerceTab. A tab starts loading in its
 * constructor: _load takes a ticket from m_guard, awaits the service's answers, replaces its
 * members and list model only when all of them succeeded, and ends with endLoading or failLoading.
 * The actions that change something on the service (settlement, withdrawal, guild) report the
 * outcome with notify and load the tab again on success. After a co_await the tab may be destroyed
 * or its load overtaken, so that is checked before members are touched.
 */
#include "commerce_tabs.h"

#include "app_context.h"
#include "auth_state.h"
#include "commerce.h"
#include "money.h"
#include "navigator.h"
#include "notices.h"
#include "wallet_api.h"

#include <QVariantMap>

namespace {

// Null without a context, an auth state or a signed-in user. The pointer leads into the record the
// auth state holds, so read it at once and do not keep it across a co_await.
const User* signedInUser()
{
    AppContext* ctx = AppContext::instance();
    if (!ctx || !ctx->auth() || !ctx->auth()->user())
        return nullptr;
    return &*ctx->auth()->user();
}

} // namespace

EarningRow EarningRow::of(const EarningItem& item)
{
    return { item.viewerName + QStringLiteral(" 送出 ") + item.giftName,
        QStringLiteral("总额 ") + money::label(item.grossCents) + QStringLiteral(" · 我的分成 ")
            + money::label(item.hostCents),
        QStringLiteral("+") + money::label(item.hostCents) };
}

WithdrawalRow WithdrawalRow::of(const Withdrawal& w)
{
    const QString name = commerce::channelName(w.payChannel);
    // The paid flag comes from the raw status code, not from the translated text, so rewording the
    // label cannot change it.
    return { money::label(w.amountCents) + QStringLiteral(" · ") + name, name + QLatin1Char(' ') + w.payAccount,
        commerce::channelIcon(w.payChannel), commerce::withdrawalStatusText(w.status),
        commerce::withdrawalPaid(w.status) };
}

GuildRow GuildRow::of(const Guild& g, const std::optional<Guild>& mine)
{
    return { g.id, g.name,
        QStringLiteral("会长 ") + g.ownerName + QStringLiteral(" · ") + QString::number(g.memberCount)
            + QStringLiteral(" 人"),
        mine && mine->id == g.id };
}

StarCoinRow StarCoinRow::of(const StarCoinTxn& t)
{
    return { t.kindLabel(), t.remark, commerce::starCoinAmountText(t.amount), t.amount < 0,
        QStringLiteral("余额 ") + QString::number(t.balanceAfter) };
}

CommerceTab::CommerceTab(QObject* parent) : ScreenBase(parent), m_load(new LoadState(this))
{
    // A copy: a token that changes later is not seen by this tab.
    if (AppContext* ctx = AppContext::instance())
        m_api = ctx->api();
    connect(m_load, &LoadState::statusChanged, this, &CommerceTab::loadingChanged);
    connect(m_load, &LoadState::retryRequested, this, &CommerceTab::reload);
}

void CommerceTab::endLoading(qsizetype rows)
{
    // Set by the first successful load; from then on failLoading keeps the loaded rows on view
    // instead of putting m_load into its failed state.
    m_answered = true;
    m_load->settle(rows);
}

// rows is the count still in the model, which a failed load leaves untouched. After an earlier
// success the failure is only a notice and the tab settles on its old rows; without a message it
// settles silently.
void CommerceTab::failLoading(const std::optional<QString>& message, qsizetype rows)
{
    if (!m_answered) {
        // The tab's zeros would read as the user's figures.
        m_load->fail(message.value_or(QString()));
        return;
    }
    if (message)
        notify(*message);
    m_load->settle(rows);
}

// ---------------------------------------------------------------- earnings

EarningsTab::EarningsTab(QObject* parent) : CommerceTab(parent), m_rows(new GadgetListModel<EarningRow>(this))
{
    // The task is not kept: a QCoro coroutine starts at once and runs on by itself after its Task
    // is dropped. m_rows already exists here, which _load relies on.
    _load();
}

// Each share is rounded on its own, so the three need not add up to 100: with a gross of 1000 and
// shares of 335, 335 and 330 the result is 34, 34 and 33, together 101. A gross of zero or less is
// answered before any division.
EarningsTab::Ratios EarningsTab::ratiosFor(const std::optional<EarningsSummary>& summary)
{
    if (!summary || summary->grossCents <= 0)
        return {};
    const qint64 gross = summary->grossCents;
    return { commerce::percentOf(summary->hostCents, gross), commerce::percentOf(summary->platformCents, gross),
        commerce::percentOf(summary->guildCents, gross) };
}

QCoro::Task<> EarningsTab::_load()
{
    const ScreenGuard::Ticket ticket = m_guard.begin(Everything);
    beginLoading();
    // All three are on their way before any answer is awaited.
    auto summaryCall = m_guard.call(earnings::summary(m_api), ticket);
    auto itemsCall = m_guard.call(earnings::items(m_api), ticket);
    auto settlementsCall = m_guard.call(earnings::settlements(m_api), ticket);
    auto summary = co_await std::move(summaryCall);
    auto items = co_await std::move(itemsCall);
    auto settlements = co_await std::move(settlementsCall);
    // The tab has gone, or a newer load runs and ends the loading itself.
    if (!summary || !items || !settlements)
        co_return;
    if (!allOk(summary, items, settlements)) {
        failLoading(firstMessage(summary, items, settlements), m_rows->count());
        co_return;
    }
    m_summary = std::move(summary->value());
    m_items = std::move(items->value());
    m_settlements = std::move(settlements->value());
    QList<EarningRow> rows;
    rows.reserve(m_items.size());
    for (const EarningItem& item : std::as_const(m_items))
        rows << EarningRow::of(item);
    m_rows->setItems(std::move(rows));
    // Sent once the members and the model are in place, since the texts and chips are computed
    // from them when read, and before endLoading, so the figures are current when loading ends.
    emit dataChanged();
    endLoading(m_rows->count());
}

// The call carries no ticket, so a load that begins meanwhile does not discard its answer; only
// the end of the tab does. A failure without a message passes silently.
QCoro::Task<> EarningsTab::_createSettlement()
{
    // Not held back while one runs: the service decides about repeats.
    auto done = co_await m_guard.call(earnings::createSettlement(m_api));
    if (!done)
        co_return;
    if (done->ok()) {
        notify(QStringLiteral("结算单已生成"));
        _load();
    } else if (done->message()) {
        notify(*done->message());
    }
}

QString EarningsTab::withdrawableText() const
{
    return money::label(m_summary ? m_summary->withdrawableCents : 0);
}

QString EarningsTab::grossText() const
{
    return money::wholeLabel(m_summary ? m_summary->grossCents : 0);
}

QString EarningsTab::hostText() const
{
    return money::wholeLabel(m_summary ? m_summary->hostCents : 0);
}

QString EarningsTab::orderCountText() const
{
    return QString::number(m_summary ? m_summary->orderCount : 0);
}

QVariantList EarningsTab::splitRows() const
{
    const Ratios r = ratiosFor(m_summary);
    const EarningsSummary s = m_summary.value_or(EarningsSummary {});
    const auto row = [](const char* who, int ratio, qint64 cents) {
        return QVariantMap { { QStringLiteral("label"),
                                 QString::fromUtf8(who) + QLatin1Char(' ') + QString::number(ratio)
                                     + QLatin1Char('%') },
            { QStringLiteral("amount"), money::label(cents) } };
    };
    return { row("主播", r.host, s.hostCents), row("平台", r.platform, s.platformCents),
        row("公会", r.guild, s.guildCents) };
}

QStringList EarningsTab::settlementChips() const
{
    QStringList chips;
    chips.reserve(m_settlements.size());
    for (const Settlement& s : m_settlements)
        chips << QStringLiteral("结算 ¥") + QString::number(money::roundedYuan(s.totalCents)) + QStringLiteral(" · ")
                + s.status;
    return chips;
}

// -------------------------------------------------------------- withdrawal

WithdrawTab::WithdrawTab(QObject* parent) : CommerceTab(parent), m_rows(new GadgetListModel<WithdrawalRow>(this))
{
    _load();
}

QString WithdrawTab::belowMinimumText(qint64 minCents)
{
    return QStringLiteral("提现金额不得低于 ") + money::wholeLabel(minCents);
}

QCoro::Task<> WithdrawTab::_load()
{
    const ScreenGuard::Ticket ticket = m_guard.begin(Everything);
    beginLoading();
    // The user record first, so the profile's wallet card is current too.
    const ScreenGuard::Life life = m_guard.life();
    // refreshUser is awaited outside m_guard.call, so the tab's end and a newer load have to be
    // checked by hand afterwards.
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        co_await ctx->auth()->refreshUser();
    // life is tested first: m_guard is a member of the tab, so isLatest must not be called once
    // the tab is destroyed.
    if (!life || !m_guard.isLatest(ticket))
        co_return;
    auto configCall = m_guard.call(earnings::withdrawConfig(m_api), ticket);
    auto listCall = m_guard.call(earnings::withdrawals(m_api), ticket);
    auto config = co_await std::move(configCall);
    auto list = co_await std::move(listCall);
    if (!config || !list)
        co_return;
    if (!allOk(config, list)) {
        failLoading(firstMessage(config, list), m_rows->count());
        co_return;
    }
    // Read after the last await, because the signed-in user can change while the calls run; with
    // nobody signed in the amount is 0.
    const User* user = signedInUser();
    m_withdrawableCents = user ? user->withdrawableCents : 0;
    m_minCents = config->value().minCents;
    m_channels = std::move(config->value().channels);
    // With no channel offered nothing is selected; a request is refused
    // until the service offers one.
    const QString selected = m_channels.contains(m_selected) ? m_selected : m_channels.value(0);
    m_withdrawals = std::move(list->value());
    QList<WithdrawalRow> rows;
    rows.reserve(m_withdrawals.size());
    for (const Withdrawal& w : std::as_const(m_withdrawals))
        rows << WithdrawalRow::of(w);
    m_rows->setItems(std::move(rows));
    emit dataChanged();
    if (selected != m_selected) {
        m_selected = selected;
        emit selectedChannelChanged();
    }
    endLoading(m_rows->count());
}

QCoro::Task<> WithdrawTab::_submit()
{
    // One request at a time: a second press while the first is under way would ask for the money
    // twice.
    if (m_submitting)
        co_return;
    const std::optional<qint64> cents = commerce::yuanFieldCents(m_amountText);
    // Unreadable input and too small an amount get the same notice. With a minimum of 10000 cents,
    // "99" becomes 9900 and is refused, while "100" passes.
    if (!cents || *cents < m_minCents) {
        notify(belowMinimumText(m_minCents));
        co_return;
    }
    const QString account = m_accountText.trimmed();
    if (account.isEmpty()) {
        notify(accountMissingText());
        co_return;
    }
    if (m_selected.isEmpty() || !m_channels.contains(m_selected)) {
        notify(noChannelText());
        co_return;
    }
    setSubmitting(true);
    // channel and account are locals of the coroutine, so they stay valid and unchanged while the
    // user goes on typing or selecting.
    const QString channel = m_selected;
    auto done = co_await m_guard.call(earnings::requestWithdrawal(m_api, *cents, channel, account));
    if (!done)
        co_return; // the tab has gone
    if (done->ok()) {
        setAmountText(QString());
        setAccountText(QString());
        notify(submittedText());
        _load();
    } else if (done->message()) {
        // The typed texts stay for another try.
        notify(*done->message());
    }
    // Reached after success and failure alike, so another request can be made; when the tab has
    // gone, the return above skips it, as m_submitting no longer exists.
    setSubmitting(false);
}

void WithdrawTab::selectChannel(const QString& code)
{
    if (!m_channels.contains(code) || code == m_selected)
        return;
    m_selected = code;
    emit selectedChannelChanged();
}

QVariantList WithdrawTab::channelChips() const
{
    QVariantList chips;
    chips.reserve(m_channels.size());
    for (const QString& code : m_channels)
        chips << QVariantMap { { QStringLiteral("code"), code },
            { QStringLiteral("name"), commerce::channelName(code) } };
    return chips;
}

QString WithdrawTab::withdrawableText() const
{
    return money::label(m_withdrawableCents);
}

QString WithdrawTab::minimumText() const
{
    return QStringLiteral("最低提现 ") + money::wholeLabel(m_minCents);
}

void WithdrawTab::setAmountText(const QString& text)
{
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit amountTextChanged();
}

void WithdrawTab::setAccountText(const QString& text)
{
    if (text == m_accountText)
        return;
    m_accountText = text;
    emit accountTextChanged();
}

void WithdrawTab::setSubmitting(bool on)
{
    if (on == m_submitting)
        return;
    m_submitting = on;
    emit submittingChanged();
}

// ------------------------------------------------------------------ guilds

GuildTab::GuildTab(QObject* parent) : CommerceTab(parent), m_rows(new GadgetListModel<GuildRow>(this))
{
    _load();
}

QCoro::Task<> GuildTab::_load()
{
    const ScreenGuard::Ticket ticket = m_guard.begin(Everything);
    beginLoading();
    auto mineCall = m_guard.call(guilds::mine(m_api), ticket);
    auto listCall = m_guard.call(guilds::list(m_api), ticket);
    auto mine = co_await std::move(mineCall);
    auto list = co_await std::move(listCall);
    if (!mine || !list)
        co_return;
    if (!allOk(mine, list)) {
        failLoading(firstMessage(mine, list), m_rows->count());
        co_return;
    }
    m_mine = std::move(mine->value());
    m_guilds = std::move(list->value());
    QList<GuildRow> rows;
    rows.reserve(m_guilds.size());
    // The rows keep the order of m_guilds and both are replaced together, which join relies on
    // when it turns a row number into a guild id.
    for (const Guild& g : std::as_const(m_guilds))
        rows << GuildRow::of(g, m_mine);
    m_rows->setItems(std::move(rows));
    emit dataChanged();
    endLoading(m_rows->count());
}

// Shared end of creating, joining and leaving. call and doneText are taken by value because they
// must outlive the caller's arguments while this coroutine is suspended. The reload on success
// refreshes m_mine and each row's own-guild mark.
QCoro::Task<> GuildTab::_change(QCoro::Task<> call, QString doneText)
{
    auto done = co_await m_guard.call(std::move(call));
    if (!done)
        co_return;
    if (done->ok()) {
        notify(doneText);
        _load();
    } else if (done->message()) {
        notify(*done->message());
    }
}

QCoro::Task<> GuildTab::_createGuild()
{
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    // The sheet is awaited directly, not through m_guard.call, so life has to tell whether the tab
    // still exists before m_api or notify is used.
    const ScreenGuard::Life life = m_guard.life();
    const QVariant result = co_await ctx->navigator()->openGuildCreateSheet();
    // Dismissed (Esc, a tap beside it, 取消): nothing happens.
    const QVariantMap answer = result.toMap();
    if (!life || !answer.value(QStringLiteral("create")).toBool())
        co_return;
    const QString name = answer.value(QStringLiteral("name")).toString().trimmed();
    // The trimmed name is both checked and sent. Length counts UTF-16 units: "a" is refused, while
    // a single character outside the basic plane takes two and passes.
    if (!commerce::guildNameLongEnough(name)) {
        notify(nameTooShortText());
        co_return;
    }
    QCoro::Task<> call = guilds::create(m_api, name);
    co_await _change(std::move(call), QStringLiteral("公会创建成功"));
}

// guildId is a copy because a reload can replace m_guilds while this is suspended, and a reference
// into the old list would dangle.
QCoro::Task<> GuildTab::_join(QString guildId)
{
    QCoro::Task<> call = guilds::join(m_api, guildId);
    co_await _change(std::move(call), QStringLiteral("已加入公会"));
}

QCoro::Task<> GuildTab::_leave()
{
    // No confirmation: the service keeps the guild's records either way.
    QCoro::Task<> call = guilds::leave(m_api);
    co_await _change(std::move(call), QStringLiteral("已退出公会"));
}

void GuildTab::join(int row)
{
    if (row >= 0 && row < m_guilds.size())
        _join(m_guilds.at(row).id);
}

QString GuildTab::myGuildMembers() const
{
    return m_mine ? QString::number(m_mine->memberCount) + QStringLiteral(" 人") : QString();
}

// -------------------------------------------------------------- star coins

StarCoinTab::StarCoinTab(QObject* parent) : CommerceTab(parent), m_rows(new GadgetListModel<StarCoinRow>(this))
{
    // The balance is not stored in the tab but read from the user record, so a change of the auth
    // state is what tells views to read it again.
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        connect(ctx->auth(), &AuthState::changed, this, &StarCoinTab::balanceChanged);
    _load();
}

qint64 StarCoinTab::balance() const
{
    const User* user = signedInUser();
    return user ? user->starCoinBalance : 0;
}

QCoro::Task<> StarCoinTab::_load()
{
    const ScreenGuard::Ticket ticket = m_guard.begin(Everything);
    beginLoading();
    auto list = co_await m_guard.call(wallet::starCoinTransactions(m_api), ticket);
    if (!list)
        co_return;
    if (list->failed()) {
        failLoading(list->message(), m_rows->count());
        co_return;
    }
    // No dataChanged follows as in the other tabs: the rows reach the view through the model, and
    // the balance is announced through the auth state.
    m_transactions = std::move(list->value());
    QList<StarCoinRow> rows;
    rows.reserve(m_transactions.size());
    for (const StarCoinTxn& t : std::as_const(m_transactions))
        rows << StarCoinRow::of(t);
    m_rows->setItems(std::move(rows));
    endLoading(m_rows->count());
}
