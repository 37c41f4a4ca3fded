#pragma once
// The signed-in user's direct-message channel: one WebSocket to /ws without a
// room, over which the service pushes the messages addressed to the user.
// The home shell owns the one instance of a session and publishes it in the
// app context while it lives.
#include "models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QWebSocket;

class DirectMessageService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home shell")
public:
    explicit DirectMessageService(QString accessToken, QObject* parent = nullptr);
    ~DirectMessageService() override;

    QString accessToken() const { return m_accessToken; }

    // Opens the WebSocket and starts listening. Called once, right after
    // construction; there is no reconnection.
    void connect();
    // Closes the connection (normal close) and ends both streams: nothing is
    // published afterwards, not even the end of the connection.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // wsBase + "/ws?token=" + the token percent-encoded as a URI component.
    static QString address(const QString& accessToken);

    // One incoming text frame; malformed frames are dropped without notice.
    void handleFrame(const QString& text);

signals:
    // Every direct message pushed by the service.
    void messages(const DirectMessage& message);
    // true when the service confirms the connection, false when it fails or ends.
    void connectionState(bool connected);

private:
    void publishState(bool connected);
    void releaseSocket();

    QString m_accessToken;
    QPointer<QWebSocket> m_socket;
    bool m_disposed = false;
};

// The channel published by the open home shell, or nullptr when no shell is open.
DirectMessageService* currentDm();
