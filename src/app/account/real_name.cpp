#include "real_name.h"

#include "app_context.h"
#include "auth_state.h"
#include "notices.h"

#include <QRegularExpression>

namespace {
struct StatusLook {
    const char* key;
    const char* title;
    const char* text;
    const char* icon;
    QRgb color;
};

// The last row is every status the client does not know.
constexpr StatusLook kLooks[] = {
    { "verified", "已实名", "已完成实名认证，可以创建直播间并开播", "verified", 0xFF10B981 },
    { "pending", "审核中", "资料已提交，请等待管理员审核", "hourglass_empty", 0xFFFFB020 },
    { "rejected", "未通过", "认证未通过，请核对资料后重新提交", "error_outline", 0xFFFF3B5C },
    { "unverified", "未认证", "完成实名认证后即可开播", "shield", 0xFF848DA3 },
};

const StatusLook& lookFor(const std::optional<RealNameStatus>& status)
{
    const QString key = status ? status->status : QString();
    for (const StatusLook& look : kLooks)
        if (key == QLatin1String(look.key))
            return look;
    return kLooks[std::size(kLooks) - 1];
}
} // namespace

RealNameScreen::RealNameScreen(QObject* parent) : ScreenBase(parent), m_load(new LoadState(this))
{
    connect(m_load, &LoadState::statusChanged, this, &RealNameScreen::loadingChanged);
    connect(m_load, &LoadState::retryRequested, this, &RealNameScreen::reload);
}

void RealNameScreen::setRealName(const QString& text)
{
    if (m_realName == text)
        return;
    m_realName = text;
    emit fieldsChanged();
}

void RealNameScreen::setIdNumber(const QString& text)
{
    const QString upper = text.toUpper();
    if (m_idNumber == upper) {
        // The field may hold the lower-case letter just typed: tell it again.
        if (upper != text)
            emit fieldsChanged();
        return;
    }
    m_idNumber = upper;
    emit fieldsChanged();
}

bool RealNameScreen::isIdNumber(const QString& number)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{17}[0-9X]$"));
    return pattern.match(number).hasMatch();
}

QString RealNameScreen::statusKey() const
{
    return QString::fromLatin1(lookFor(m_status).key);
}
QString RealNameScreen::statusTitle() const
{
    return QString::fromUtf8(lookFor(m_status).title);
}
QString RealNameScreen::statusText() const
{
    return QString::fromUtf8(lookFor(m_status).text);
}
QString RealNameScreen::statusIcon() const
{
    return QString::fromLatin1(lookFor(m_status).icon);
}
QColor RealNameScreen::statusColor() const
{
    return QColor::fromRgba(lookFor(m_status).color);
}

QString RealNameScreen::maskLine() const
{
    if (!m_status || !m_status->realNameMask)
        return {};
    return *m_status->realNameMask + QStringLiteral("  ·  ") + m_status->idNumberMask.value_or(QStringLiteral("-"));
}

void RealNameScreen::setStatus(RealNameStatus status)
{
    m_status = std::move(status);
    emit statusChanged();
}

void RealNameScreen::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    emit submittingChanged();
}

void RealNameScreen::setAwaiting(bool on)
{
    if (m_awaiting == on)
        return;
    m_awaiting = on;
    emit loadingChanged();
}

void RealNameScreen::reload()
{
    // The refresh button does nothing until the first load has ended.
    if (loading() && m_awaiting)
        return;
    _load();
}

QCoro::Task<> RealNameScreen::_load()
{
    const ScreenGuard::Ticket ticket = m_guard.begin(Status);
    setAwaiting(true);
    auto answer = co_await m_guard.call(realname::status(AppContext::instance()->api()), ticket);
    // Closed, or a newer load runs and ends the reload itself.
    if (!answer)
        co_return;
    if (answer->ok())
        setStatus(std::move(answer->value()));
    else if (answer->message())
        notify(*answer->message());
    // First, so that the first load's end is never a reload for a moment.
    setAwaiting(false);
    // Without an answer the page reads as unverified, with the form.
    m_load->settle(1);
}

QCoro::Task<> RealNameScreen::_submit()
{
    if (m_submitting)
        co_return;
    const QString name = m_realName.trimmed();
    if (name.size() < 2) {
        notify(QStringLiteral("请填写真实姓名"));
        co_return;
    }
    const QString number = m_idNumber.trimmed().toUpper();
    if (!isIdNumber(number)) {
        notify(QStringLiteral("请输入 18 位居民身份证号"));
        co_return;
    }

    setSubmitting(true);
    const ScreenGuard::Life life = m_guard.life();
    // Not through the guard: the session is refreshed even if the page has
    // gone meanwhile, so the opener sees the new status.
    auto reply = co_await attempt(realname::submit(AppContext::instance()->api(), name, number));
    std::optional<QString> failure;
    if (reply.ok()) {
        if (life)
            setStatus(reply.value());
        if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth()) {
            QCoro::Task<> refresh = ctx->auth()->refreshUser();
            auto refreshed = co_await attempt(std::move(refresh));
            if (refreshed.failed())
                failure = refreshed.message();
        }
    } else {
        failure = reply.message();
    }
    if (!life)
        co_return;
    setSubmitting(false);
    if (failure) {
        notify(*failure); // the fields keep what was typed
        co_return;
    }
    if (reply.failed())
        co_return;
    notify(reply->status == QLatin1String("verified") ? QStringLiteral("实名认证已通过，现在可以开播")
                                                      : QStringLiteral("资料已提交，请等待管理员审核"));
}
