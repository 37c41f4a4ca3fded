/*
 * Takes one tap on the code button from the phone check to the running countdown. The sending flag
 * goes up before the request leaves and comes down once the countdown has started or the failure
 * has been shown. Flag and ticks both surface through the one changed signal, so a view re-reads
 * all four properties together.
 */
#include "sms_code_sender.h"

#include "account_rules.h"
#include "app_context.h"
#include "auth_api.h"
#include "notices.h"

SmsCodeSender::SmsCodeSender(ScreenGuard& guard, RequestSource source, QString sentNotice, QObject* parent)
    : QObject(parent), m_guard(guard), m_source(std::move(source)), m_sentNotice(std::move(sentNotice))
{
    connect(&m_countdown, &ResendCountdown::secondsChanged, this, &SmsCodeSender::changed);
}

void SmsCodeSender::setSending(bool on)
{
    if (m_sending == on)
        return;
    m_sending = on;
    emit changed();
}

void SmsCodeSender::send()
{
    _send();
}

QCoro::Task<> SmsCodeSender::_send()
{
    if (!ready())
        co_return;
    const Request request = m_source();
    const QString phone = AccountRules::normalizeAccount(request.typedPhone);
    if (!AccountRules::isPhone(phone)) {
        notify(QStringLiteral("请输入正确的 11 位中国大陆手机号"));
        co_return;
    }
    setSending(true);

    QCoro::Task<QString> call = auth::sendSmsCode(AppContext::instance()->api(), phone, request.scene);
    auto sent = co_await m_guard.call(std::move(call));
    if (!sent)
        co_return; // the screen has gone
    if (sent->failed()) {
        // A refused request starts no countdown: the user may ask again at once.
        if (sent->message())
            notify(*sent->message());
        setSending(false);
        sent->passOnFault();
        co_return;
    }
    const QString code = sent->value();
    if (!code.isEmpty())
        emit codeReceived(code);
    // Counting starts before the sending flag drops, so ready() stays false throughout; in the
    // other order changed() would show a free button for a moment.
    m_countdown.start();
    notify(code.isEmpty() ? m_sentNotice : QStringLiteral("模拟验证码已发送并自动填入：") + code);
    setSending(false);
}
