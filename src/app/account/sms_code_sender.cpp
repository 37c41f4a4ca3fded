#include "sms_code_sender.h"

#include "account_rules.h"
#include "app_context.h"
#include "notices.h"

#include <QPointer>

SmsCodeSender::SmsCodeSender(RequestSource source, QString sentNotice, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_sentNotice(std::move(sentNotice))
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

    QPointer<SmsCodeSender> self(this);
    Json reply;
    std::optional<QString> failure;
    try {
        reply = co_await AppContext::instance()->api().sendSmsCode(phone, request.scene);
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (...) {
        if (self)
            setSending(false);
        throw;
    }
    if (!self)
        co_return;
    if (failure) {
        // A refused request starts no countdown: the user may ask again at once.
        notify(*failure);
        setSending(false);
        co_return;
    }
    const QString code = smsDebugCode(reply);
    if (!code.isEmpty())
        emit codeReceived(code);
    m_countdown.start();
    notify(code.isEmpty() ? m_sentNotice : QStringLiteral("模拟验证码已发送并自动填入：") + code);
    setSending(false);
}
