#pragma once
// The "get a code" flow of every screen that asks for SMS codes: the phone
// check, the request, the `debugCode` fill, the notices, the sending flag and
// the 60-second resend countdown, with what the code button shows.
#include "resend_countdown.h"
#include "screen_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class SmsCodeSender : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the screen that asks for codes")
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    // What one request asks for, read from the screen at the moment of the tap.
    struct Request {
        QString typedPhone; // as the user typed it; normalised here
        QString scene;
    };
    using RequestSource = std::function<Request()>;

    // `sentNotice` is what a reply without `debugCode` shows. `guard` is the
    // guard of the screen that owns the sender (and so outlives it).
    SmsCodeSender(ScreenGuard& guard, RequestSource source, QString sentNotice, QObject* parent = nullptr);

    // Requests a code unless one is pending or on its way. Notices and the
    // code come only while the screen is open; a reply of the wrong shape
    // passes on to the caller.
    QCoro::Task<> _send();
    Q_INVOKABLE void send();
    // Starts, or restarts from the top.
    void startCountdown() { m_countdown.start(); }

    bool sending() const { return m_sending; }
    int countdown() const { return m_countdown.seconds(); }
    QString buttonText() const { return ResendCountdown::buttonText(m_sending, countdown()); }
    // The button reacts only with no countdown running and nothing being sent.
    bool ready() const { return !m_sending && countdown() == 0; }
    ResendCountdown& countdownTimer() { return m_countdown; }

signals:
    void changed();
    // A code the service handed back (the local service does, instead of an
    // SMS); the screen puts it into its code field.
    void codeReceived(const QString& code);

private:
    void setSending(bool on);

    ScreenGuard& m_guard;
    RequestSource m_source;
    QString m_sentNotice;
    bool m_sending = false;
    ResendCountdown m_countdown;
};

// What a screen that asks for codes offers its view and callers, all of it
// kept by one sender. Inherited after ScreenBase, whose guard the sender
// waits through; the screen adds
// `Q_PROPERTY(SmsCodeSender* codeSender READ codeSender CONSTANT)`.
class SmsCodeScreen {
public:
    SmsCodeSender* codeSender() { return &m_codes; }
    QCoro::Task<> _sendSms() { return m_codes._send(); }
    void sendSms() { m_codes.send(); }
    void _startCountdown() { m_codes.startCountdown(); }
    bool sendingCode() const { return m_codes.sending(); }
    int countdown() const { return m_codes.countdown(); }
    QString codeButtonText() const { return m_codes.buttonText(); }
    bool codeButtonEnabled() const { return m_codes.ready(); }
    ResendCountdown& countdownTimer() { return m_codes.countdownTimer(); }

protected:
    SmsCodeScreen(QObject* screen, ScreenGuard& guard, QString sentNotice, SmsCodeSender::RequestSource source)
        : m_codes(guard, std::move(source), std::move(sentNotice), screen)
    {
    }
    ~SmsCodeScreen() = default;

    SmsCodeSender m_codes;
};
