/*
 * Feeds the profile tab from two sources: the session's user record, read afresh by the getters,
 * and three statistics calls whose results are kept in members. The session's change signal
 * rebuilds the shortcut grid and emits userChanged, while a completed statistics load emits
 * statsChanged. Taps come back as string keys through activate, which starts a coroutine, switches
 * the tab or shows a notice. The coroutines may outlive the screen, so after a suspension they
 * check the guard's result or a Life token before they touch members.
 */
#include "profile.h"

#include "app_context.h"
#include "auth_state.h"
#include "facilities.h"
#include "money.h"
#include "navigator.h"
#include "notices.h"
#include "plugin_registry.h"
#include "profile_api.h"
#include "theme.h"

namespace {

// Filled only when the three calls have succeeded, so that _loadStats replaces its numbers
// together or not at all.
struct Stats {
    profile::Counts counts;
    qint64 rankStarCoins = 0;
    QList<FollowingUser> following;
};

// The three statistics calls side by side; nothing unless all three succeed.
QCoro::Task<std::optional<Stats>> loadAll(ApiClient api, QString userId)
{
    // A QCoro task starts running when it is called, so the three requests are under way before
    // the first co_await. Awaiting them one after another then takes about as long as the slowest,
    // not the sum.
    auto counts = attempt(profile::counts(api, userId));
    auto coins = attempt(profile::globalStarCoins(api, userId));
    auto following = attempt(profile::following(api));
    auto c = co_await std::move(counts);
    auto r = co_await std::move(coins);
    auto f = co_await std::move(following);
    if (c.failed() || r.failed() || f.failed())
        co_return std::nullopt;
    co_return Stats { c.value(), r.value(), std::move(f.value()) };
}

// Null when there is no context, no session or no signed-in user. The pointer is borrowed from the
// session and is not a copy, so take what is needed from it before a co_await, as _editProfile
// does.
const User* currentUser()
{
    AppContext* ctx = AppContext::instance();
    if (!ctx || !ctx->auth() || !ctx->auth()->user())
        return nullptr;
    return &*ctx->auth()->user();
}

} // namespace

ProfileScreen::ProfileScreen(QObject* parent)
    : ScreenBase(parent), m_following(new GadgetListModel<FollowingUser>(this)),
      m_features(new GadgetListModel<ProfileFeature>(this))
{
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        connect(ctx->auth(), &AuthState::changed, this, &ProfileScreen::onAuthChanged);
    // The signal reports only later changes, so the grid is filled here for a session that already
    // exists.
    onAuthChanged();
    // Created once with the home shell; later loads come from a pull.
    _loadStats();
}

ProfileScreen::~ProfileScreen() = default;

void ProfileScreen::onAuthChanged()
{
    AppContext* ctx = AppContext::instance();
    AuthState* auth = ctx ? ctx->auth() : nullptr;
    const bool streamer = auth && auth->isStreamer();
    const bool admin = auth && auth->isAdmin();
    QList<ProfileFeature> features
        = featuresFor(streamer, admin, [this](const QString& page) { return pageAvailable(page); });
    // A balance refresh leaves the grid as it is.
    if (features != m_features->items())
        m_features->setItems(std::move(features));
    // Emitted even when the grid stayed the same, because the name, role, balance and wallet
    // properties have this as their notify signal.
    emit userChanged();
}

// Admin wins over streamer, and the verified mark is added to whichever label was chosen: an admin
// who is also a verified streamer reads "管理员 · 已实名".
QString ProfileScreen::roleLabelFor(bool admin, bool streamer, bool verified)
{
    QString label = admin ? QStringLiteral("管理员")
        : streamer        ? QStringLiteral("认证主播")
                          : QStringLiteral("普通用户");
    if (verified)
        label += QStringLiteral(" · 已实名");
    return label;
}

// An id of eight characters or fewer is shown whole, since left() does not pad or fail.
QString ProfileScreen::shortIdOf(const QString& id)
{
    return QStringLiteral("ID: ") + id.left(8);
}

// Whole hundreds only: 12399 gives 123 and 99 gives 0 before formatCount shapes the text.
QString ProfileScreen::contributionOf(qint64 rankStarCoins)
{
    return formatCount(rankStarCoins / 100); // C++ division truncates toward zero
}

QString ProfileScreen::walletLineOf(qint64 starCoins, qint64 withdrawableCents)
{
    return QStringLiteral("💎 ") + QString::number(starCoins) + QStringLiteral(" 星币 · 可提现 ¥")
        + money::yuan(withdrawableCents);
}

// The keys must match those activate tests, or a tap does nothing. "following", "rank" and "admin"
// are fixed as available because activate serves them without _openPage; the other cells ask about
// the same page that activate will open. Only the label of "stream" depends on the streamer flag,
// and the admin cell comes last.
QList<ProfileFeature> ProfileScreen::featuresFor(
    bool streamer, bool admin, const std::function<bool(const QString&)>& available)
{
    QList<ProfileFeature> out {
        { QStringLiteral("wallet"), QStringLiteral("account_balance_wallet"), QStringLiteral("我的钱包"),
            QStringLiteral("#FF4D6A"), available(Navigator::rechargePage) },
        { QStringLiteral("earnings"), QStringLiteral("trending_up"), QStringLiteral("收益中心"),
            QStringLiteral("#FF8A5B"), available(Navigator::commercePage) },
        { QStringLiteral("guild"), QStringLiteral("groups"), QStringLiteral("公会"), QStringLiteral("#7B61FF"),
            available(Navigator::commercePage) },
        { QStringLiteral("history"), QStringLiteral("history"), QStringLiteral("观看历史"), QStringLiteral("#3BA3FF"),
            available(Navigator::discoverPage) },
        { QStringLiteral("following"), QStringLiteral("favorite"), QStringLiteral("我的关注"),
            QStringLiteral("#FF5C8A"), true },
        { QStringLiteral("realname"), QStringLiteral("verified_user"), QStringLiteral("实名认证"),
            QStringLiteral("#20C997"), available(Navigator::realNamePage) },
        { QStringLiteral("rank"), QStringLiteral("emoji_events"), QStringLiteral("贡献榜"), QStringLiteral("#FFB020"),
            true },
        { QStringLiteral("stream"), QStringLiteral("videocam"),
            streamer ? QStringLiteral("开播设置") : QStringLiteral("成为主播"), QStringLiteral("#FF4D6A"),
            available(Navigator::streamSetupPage) },
    };
    if (admin)
        out.append({ QStringLiteral("admin"), QStringLiteral("admin_panel_settings"), QStringLiteral("管理后台"),
            QStringLiteral("#5B6475"), true });
    return out;
}

bool ProfileScreen::signedIn() const
{
    return currentUser() != nullptr;
}
QString ProfileScreen::nickname() const
{
    return currentUser() ? currentUser()->nickname : QString();
}
QString ProfileScreen::avatarUrl() const
{
    return currentUser() ? currentUser()->avatarUrlText() : QString();
}
QString ProfileScreen::bio() const
{
    return currentUser() ? currentUser()->bioText() : QString();
}
QString ProfileScreen::shortId() const
{
    return currentUser() ? shortIdOf(currentUser()->id) : QString();
}

// Empty without a user, so that a signed-out screen does not read as an ordinary user.
QString ProfileScreen::roleLabel() const
{
    AppContext* ctx = AppContext::instance();
    AuthState* auth = ctx ? ctx->auth() : nullptr;
    if (!auth || !auth->user())
        return {};
    return roleLabelFor(auth->isAdmin(), auth->isStreamer(), auth->isRealNameVerified());
}

// Without a user this is the label for zero cents, not an empty text as with the nickname.
QString ProfileScreen::balanceText() const
{
    return money::label(currentUser() ? currentUser()->balanceCents : 0);
}

QString ProfileScreen::walletLine() const
{
    const User* u = currentUser();
    return walletLineOf(u ? u->starCoinBalance : 0, u ? u->withdrawableCents : 0);
}

bool ProfileScreen::pageAvailable(const QString& page) const
{
    // Which views exist cannot change within a build: look each up once,
    // not on every session notification.
    const auto known = m_pagesAvailable.constFind(page);
    if (known != m_pagesAvailable.cend())
        return *known;
    AppContext* ctx = AppContext::instance();
    const bool available = ctx && !ctx->viewUrl(page).isEmpty();
    // A negative answer is kept too, so a page without a view is not looked up again.
    m_pagesAvailable.insert(page, available);
    return available;
}

QCoro::Task<> ProfileScreen::_loadStats()
{
    const User* user = currentUser();
    if (!user)
        co_return;
    // The ticket ties the answer to the newest StatsLoad. An empty result means the screen closed
    // or a later load took over; beyond that the outcome may have failed, or loadAll may have
    // returned nothing because one call did. The check below covers these three layers in that
    // order.
    auto stats = co_await m_guard.call(loadAll(AppContext::instance()->api(), user->id), m_guard.begin(StatsLoad));
    // Silent on failure: every number keeps its value, even those whose call went through.
    if (!stats || stats->failed() || !stats->value())
        co_return;
    Stats& s = *stats->value();
    // No suspension lies between these assignments and the signal, so the view sees the old
    // numbers or the new ones, not a mix.
    m_followers = s.counts.followers;
    m_followingCount = s.counts.following;
    m_rankStarCoins = s.rankStarCoins;
    m_following->setItems(std::move(s.following));
    emit statsChanged();
}

// The user record comes first because _loadStats takes the user id from it. The Life token is
// taken before the wait, since the screen may be gone when refreshUser returns.
QCoro::Task<> ProfileScreen::_refreshAll()
{
    const ScreenGuard::Life life = m_guard.life();
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        co_await ctx->auth()->refreshUser();
    if (life)
        co_await _loadStats();
}

QCoro::Task<> ProfileScreen::_editProfile()
{
    const User* user = currentUser();
    if (!user)
        co_return;
    // Copies, because the waits below may see the session replace or drop its user record.
    const QString shownNickname = user->nickname;
    const QString shownBio = user->bioText();
    const QString shownAvatar = user->avatarUrlText();
    // The choice list is empty for any failure; the texts can still be saved.
    auto avatars = co_await m_guard.call(profile::avatars(AppContext::instance()->api()));
    if (!avatars)
        co_return;
    const QStringList choices = avatars->ok() ? avatars->value() : QStringList();

    const ScreenGuard::Life life = m_guard.life();
    // The sheet is awaited outside the guard, so the Life token taken above is what tells whether
    // this object still exists when the user closes it.
    QCoro::Task<QVariant> sheet
        = AppContext::instance()->navigator()->openProfileEditSheet(shownNickname, shownBio, shownAvatar, choices);
    const QVariant result = co_await std::move(sheet);
    // Closed any other way than by "保存": nothing is sent.
    const QVariantMap answer = result.toMap();
    if (!life || !answer.value(QStringLiteral("save")).toBool())
        co_return;
    // Arguments as locals: GCC 12 mishandles temporaries built inside a
    // co_await expression (a conditional's optional was destroyed twice).
    const QString nickname = answer.value(QStringLiteral("nickname")).toString().trimmed();
    const QString bio = answer.value(QStringLiteral("bio")).toString().trimmed();
    // Stays unset when the sheet returns no avatar, so update gets no value rather than an empty
    // address.
    std::optional<QString> avatar;
    if (const QString chosen = answer.value(QStringLiteral("avatarUrl")).toString(); !chosen.isEmpty())
        avatar = chosen;
    auto saved = co_await m_guard.call(profile::update(AppContext::instance()->api(), nickname, bio, avatar));
    if (!saved)
        co_return;
    if (saved->failed()) {
        if (saved->message())
            notify(*saved->message());
        co_return;
    }
    // The getters read the session's record, so it must be fetched again before the new nickname,
    // bio and avatar can show.
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        co_await ctx->auth()->refreshUser();
    // Checked a second time because refreshUser suspended after the guarded call.
    if (!life)
        co_return;
    notify(QStringLiteral("资料已更新"));
}

// The page name and the opener are taken by value: activate passes temporaries that are gone once
// this coroutine first suspends, whereas its own copies live in its frame.
QCoro::Task<> ProfileScreen::_openPage(QString page, std::function<QCoro::Task<>(Navigator&)> open, bool refreshAfter)
{
    if (!pageAvailable(page)) {
        notify(comingSoonText());
        co_return;
    }
    const ScreenGuard::Life life = m_guard.life();
    QCoro::Task<> opened = open(*AppContext::instance()->navigator());
    // Resumes when the opened page is done, so a refresh below picks up what the user changed
    // there, such as the balance after a recharge.
    co_await std::move(opened);
    if (!life || !refreshAfter)
        co_return;
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        co_await ctx->auth()->refreshUser();
}

QCoro::Task<> ProfileScreen::_changePassword()
{
    const ScreenGuard::Life life = m_guard.life();
    const bool changed = co_await AppContext::instance()->navigator()->openChangePassword();
    if (life && changed)
        notify(passwordChangedText());
}

namespace {
// Without an AppInfo plugin the version is empty, and trimmed() removes the space left after the
// name.
QString aboutText()
{
    AppContext* ctx = AppContext::instance();
    AppInfo* info = ctx && ctx->plugins() ? ctx->plugins()->find<AppInfo>() : nullptr;
    const QString name = info ? info->appName() : QStringLiteral("Corvane");
    const QString version = info ? info->version() : QString();
    return (name + QLatin1Char(' ') + version).trimmed() + QStringLiteral("\n直播、连麦与互动的桌面客户端");
}
} // namespace

QCoro::Task<> ProfileScreen::_showAbout()
{
    const QString title = QStringLiteral("关于");
    const QStringList buttons { QStringLiteral("好") };
    co_await AppContext::instance()->navigator()->showDialog(title, aboutText(), buttons);
}

// Serves both the grid cells and the settings rows; an unknown key is ignored. The returned tasks
// are dropped on purpose, as a QCoro task runs on without its handle. The last argument of
// _openPage asks for the user record to be read again on return: "wallet" and "recharge" open the
// same page and differ only in that.
void ProfileScreen::activate(const QString& key)
{
    if (!m_guard.isOpen())
        return;
    if (key == QLatin1String("wallet"))
        _openPage(Navigator::rechargePage, &Navigator::openRecharge, false);
    else if (key == QLatin1String("recharge")) // the wallet card's button: the balance is read again on return
        _openPage(Navigator::rechargePage, &Navigator::openRecharge, true);
    else if (key == QLatin1String("earnings"))
        _openPage(Navigator::commercePage, [](Navigator& n) { return n.openCommerce(0); }, true);
    else if (key == QLatin1String("guild"))
        _openPage(Navigator::commercePage, [](Navigator& n) { return n.openCommerce(2); }, false);
    else if (key == QLatin1String("history"))
        _openPage(Navigator::discoverPage, [](Navigator& n) { return n.openDiscover(/*forHistory=*/true); }, false);
    else if (key == QLatin1String("following"))
        AppContext::instance()->navigator()->openFollowingSheet(this);
    else if (key == QLatin1String("realname"))
        _openPage(Navigator::realNamePage, &Navigator::openRealName, true);
    else if (key == QLatin1String("rank"))
        emit switchTab(1);
    else if (key == QLatin1String("stream"))
        _openPage(Navigator::streamSetupPage, &Navigator::openStreamSetup, true);
    else if (key == QLatin1String("admin"))
        notify(QStringLiteral("管理后台请通过浏览器访问 /admin"));
    else if (key == QLatin1String("edit"))
        _editProfile();
    else if (key == QLatin1String("password"))
        _changePassword();
    else if (key == QLatin1String("compliance"))
        _openPage(Navigator::compliancePage, &Navigator::openCompliance, false);
    else if (key == QLatin1String("messages"))
        emit switchTab(3);
    else if (key == QLatin1String("about"))
        _showAbout();
}

void ProfileScreen::logout()
{
    // At once, without a confirmation; the root shows the login screen.
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        ctx->auth()->logout();
}
