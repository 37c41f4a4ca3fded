/*
 * Runs the gifting compliance page: loads six answers as one unit, exposes them as properties and
 * sends the user's changes. start() must come first, as it copies the API client the requests use.
 * _load() applies nothing unless all six answers are current and none brings a message to tell.
 * The edits differ in how they show: limits and age band reload after success, the rank switch
 * moves once the service agrees, and the reminder moves at once.
 */
#include "compliance.h"

#include "app_context.h"
#include "money.h"
#include "navigator.h"
#include "notices.h"

#include <QVariantMap>

namespace {

// The age bands a user can declare, in chip order.
struct AgeBand {
    // The key sent to the service and matched by findBand(). It is read there as Latin-1, so it
    // must stay ASCII, while the two labels go through fromUtf8().
    const char* band;
    const char* chip;
    const char* status;
};
constexpr AgeBand bands[] = {
    { "adult", "成年人（18+）", "成年人" },
    { "teen", "16-18 岁", "16-18 岁" },
    { "minor", "8-16 岁", "8-16 岁" },
    { "child", "8 岁以下", "8 岁以下" },
};

// The pointer refers to the static table, so it stays valid for the program's life. An unknown or
// empty key gives nullptr.
const AgeBand* findBand(const QString& band)
{
    for (const AgeBand& b : bands)
        if (band == QLatin1String(b.band))
            return &b;
    return nullptr;
}

} // namespace

ComplianceScreen::ComplianceScreen(QObject* parent)
    : ScreenBase(parent), m_load(new LoadState(this)), m_notices(new GadgetListModel<compliance::Notice>(this))
{
    connect(m_load, &LoadState::statusChanged, this, &ComplianceScreen::loadingChanged);
}

void ComplianceScreen::start(const QVariant& args)
{
    Q_UNUSED(args);
    // A second start neither copies the client again nor loads.
    if (m_started)
        return;
    m_started = true;
    // A copy: a token that changes later is not seen by this page.
    if (AppContext* ctx = AppContext::instance())
        m_api = ctx->api();
    _load();
}

QCoro::Task<> ComplianceScreen::_load()
{
    if (!m_guard.isOpen())
        co_return;
    // One ticket covers all six calls, so a newer load outdates them together and the answers of
    // two loads never mix on the page.
    const ScreenGuard::Ticket ticket = m_guard.begin(Everything);
    m_load->start();
    // All six are on their way before any answer is awaited.
    auto rulesCall = m_guard.call(compliance::rewardRules(m_api), ticket);
    auto negativeCall = m_guard.call(compliance::negativeList(m_api), ticket);
    auto noticesCall = m_guard.call(compliance::notices(m_api), ticket);
    auto limitsCall = m_guard.call(compliance::rewardLimits(m_api), ticket);
    auto minorCall = m_guard.call(compliance::minorProtection(m_api), ticket);
    auto rankCall = m_guard.call(compliance::rankPublic(m_api), ticket);
    auto rules = co_await std::move(rulesCall);
    auto negative = co_await std::move(negativeCall);
    auto noticeList = co_await std::move(noticesCall);
    auto limits = co_await std::move(limitsCall);
    auto minor = co_await std::move(minorCall);
    auto rank = co_await std::move(rankCall);
    // The page has gone, or a newer load runs and ends the loading itself.
    if (!rules || !negative || !noticeList || !limits || !minor || !rank)
        co_return;

    // A service failure keeps everything on view as it was.
    if (auto message = firstMessage(rules, negative, noticeList, limits, minor, rank)) {
        notify(*message);
        // The page is not a list, so a fixed 1 takes the place of a count and keeps it from
        // settling as empty.
        m_load->settle(1);
        co_return;
    }
    // An answer of the wrong shape leaves its card empty, silently.
    m_rules = rules->ok() ? std::move(rules->value()) : compliance::RewardRules {};
    m_negative = negative->ok() ? std::move(negative->value()) : QStringList {};
    m_notices->setItems(noticeList->ok() ? std::move(noticeList->value()) : QList<compliance::Notice> {});
    m_limits = limits->ok() ? std::move(limits->value()) : compliance::RewardLimits {};
    m_minor = minor->ok() ? std::move(minor->value()) : compliance::MinorProtection {};
    const bool rankPublic = rank->ok() ? rank->value() : true;

    const auto limitText = [](std::optional<qint64> cents) { return cents ? QString::number(*cents) : QString(); };
    // The number goes into the field undivided, so 5000 cents reads "5000", and a missing limit
    // gives an empty field.
    setSingleLimitText(limitText(m_limits.singleMaxCents));
    setDailyLimitText(limitText(m_limits.dailyMaxCents));
    if (rankPublic != m_rankPublic) {
        m_rankPublic = rankPublic;
        emit rankPublicChanged();
    }
    // These two go out after each applied load, changed or not, while the text setters and the
    // rank check above signal only a real change.
    emit remindChanged();
    emit dataChanged();
    m_load->settle(1);
}

QCoro::Task<> ComplianceScreen::_saveLimits()
{
    // Taken before the dialog opens, since the page may close while the user decides.
    const ScreenGuard::Life life = m_guard.life();
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    const bool confirmed = co_await ctx->navigator()->confirm(
        saveTitle(), saveText(), QStringLiteral("取消"), QStringLiteral("确认修改"));
    if (!life || !confirmed)
        co_return;
    auto saved = co_await m_guard.call(compliance::saveLimits(
        m_api, money::parseWhole(m_singleLimitText), money::parseWhole(m_dailyLimitText), m_limits.remindEnabled.value_or(true)));
    if (!saved)
        co_return;
    if (saved->ok()) {
        notify(QStringLiteral("打赏限额已更新"));
        _load();
    } else if (saved->message()) {
        notify(*saved->message());
    }
}

QCoro::Task<> ComplianceScreen::_setReminder(bool on)
{
    // Shown at once; a refusal is told and the next load brings the
    // service's value back.
    m_limits.remindEnabled = on;
    emit remindChanged();
    // Success needs no further step, because the new value is already on view.
    auto saved = co_await m_guard.call(compliance::setReminder(m_api, on));
    if (saved && saved->failed() && saved->message())
        notify(*saved->message());
}

// Nothing is set locally: the band and status on view come from m_minor, which only _load() fills,
// so a success reloads.
QCoro::Task<> ComplianceScreen::_selectAgeBand(QString band)
{
    auto saved = co_await m_guard.call(compliance::declareAgeBand(m_api, band));
    if (!saved)
        co_return;
    if (saved->ok()) {
        notify(QStringLiteral("年龄信息已更新"));
        _load();
    } else if (saved->message()) {
        notify(*saved->message());
    }
}

QCoro::Task<> ComplianceScreen::_setRankPublic(bool on)
{
    auto saved = co_await m_guard.call(compliance::setRankPublic(m_api, on));
    if (!saved)
        co_return;
    if (saved->failed()) {
        // The switch stays where it was.
        if (saved->message())
            notify(*saved->message());
        // The value has not changed, but the signal makes a bound switch read it again and drop
        // the position the user gave it.
        emit rankPublicChanged();
        co_return;
    }
    if (m_rankPublic != on) {
        m_rankPublic = on;
        emit rankPublicChanged();
    }
    notify(on ? QStringLiteral("已在贡献榜公开展示你的贡献") : QStringLiteral("已关闭公开展示，你在榜单中将匿名"));
}

// A QCoro task runs on when its handle is dropped, so this and the similar wrappers below return
// at the first wait.
void ComplianceScreen::refresh()
{
    _load();
}

void ComplianceScreen::saveLimits()
{
    _saveLimits();
}

void ComplianceScreen::setReminder(bool on)
{
    _setReminder(on);
}

void ComplianceScreen::selectAgeBand(const QString& band)
{
    // Only the offered bands; the selected one is sent again.
    if (findBand(band))
        _selectAgeBand(band);
}

void ComplianceScreen::setRankPublic(bool on)
{
    _setRankPublic(on);
}

// The comparison also stops a two-way binding from setting the text back and forth without end.
void ComplianceScreen::setSingleLimitText(const QString& text)
{
    if (text == m_singleLimitText)
        return;
    m_singleLimitText = text;
    emit singleLimitTextChanged();
}

void ComplianceScreen::setDailyLimitText(const QString& text)
{
    if (text == m_dailyLimitText)
        return;
    m_dailyLimitText = text;
    emit dailyLimitTextChanged();
}

QString ComplianceScreen::rankSubtitle() const
{
    return m_rankPublic ? QStringLiteral("当前：公开") : QStringLiteral("当前：匿名");
}

// Joins the two states in words: "teen" with "verified" reads "当前：16-18 岁 · 状态：已核验".
QString ComplianceScreen::minorStatusLine() const
{
    return QStringLiteral("当前：") + ageBandText(m_minor.ageBand) + QStringLiteral(" · 状态：")
        + verificationText(m_minor.verificationStatus);
}

QVariantList ComplianceScreen::ageBands()
{
    QVariantList chips;
    for (const AgeBand& b : bands)
        chips << QVariantMap { { QStringLiteral("band"), QString::fromUtf8(b.band) },
            { QStringLiteral("label"), QString::fromUtf8(b.chip) } };
    return chips;
}

QString ComplianceScreen::reminderSubtitleFor(qint64 thresholdCents)
{
    // Whole yuan, halves up: floor((cents + 50) / 100). The reader keeps the
    // cents within ±10^15, so the sum cannot overflow.
    const qint64 shifted = thresholdCents + 50;
    // Division truncates toward zero, so a negative sum with a remainder is lowered by one to
    // reach the floor. 149 gives 199 / 100 = 1 and 150 gives 200 / 100 = 2; -151 gives -101,
    // truncated to -1, then lowered to -2.
    qint64 yuan = shifted / 100;
    if (shifted % 100 != 0 && shifted < 0)
        --yuan;
    return QStringLiteral("达到 ¥") + QString::number(yuan) + QStringLiteral(" 时提醒");
}

QString ComplianceScreen::ageBandText(const QString& band)
{
    const AgeBand* b = findBand(band);
    return b ? QString::fromUtf8(b->status) : QStringLiteral("未设置");
}

// Any status other than these three, an empty one included, reads as pending.
QString ComplianceScreen::verificationText(const QString& status)
{
    if (status == QStringLiteral("verified"))
        return QStringLiteral("已核验");
    if (status == QStringLiteral("restricted"))
        return QStringLiteral("受限");
    if (status == QStringLiteral("blocked"))
        return QStringLiteral("禁止打赏");
    return QStringLiteral("待核验");
}
