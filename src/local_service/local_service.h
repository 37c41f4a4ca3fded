#pragma once
// corvane-local's server: REST under /api/v1, pictures under /static and
// the /ws endpoint, on one port of 127.0.0.1.
#include "images.h"
#include "realtime.h"
#include "router.h"
#include "service_config.h"
#include "store.h"

#include <QAbstractHttpServer>
#include <memory>

class QHttpServerRequest;

namespace localsvc {

class LocalService : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit LocalService(ServiceConfig config, QObject* parent = nullptr);
    ~LocalService() override;

    // Opens the data folder (wiping it first with `reset`, seeding it when
    // new). Throws DatabaseError when the storage cannot be used.
    void open();
    // Listens on 127.0.0.1 only, at the configured port (0: a free one).
    // Yields the port, or 0 when it cannot listen.
    quint16 listen();
    quint16 port() const { return m_port; }

    const ServiceConfig& config() const { return m_config; }
    Store& store() { return m_store; }
    RealtimeHub& hub() { return *m_hub; }

    // Reply to one request; never throws. Public for the tests.
    Reply dispatch(const QByteArray& method, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                   const QByteArray& body);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void acceptWebSockets();
    Reply route(HttpCall& call);
    Reply ingestPublish(const QByteArray& body);
    Reply liveMedia(const QString& path);
    void write(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);

    ServiceConfig m_config;
    Store m_store;
    RealtimeHub* m_hub = nullptr;
    Router m_router;
    Images m_images;
    quint16 m_port = 0;
};

} // namespace localsvc
