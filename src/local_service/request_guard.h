#pragma once
// The listening socket of corvane-local. Qt's HTTP server reads a request's
// whole body into memory before any handler sees it, so sizes are enforced
// here, on the raw connection, before the server reads: a request whose
// headers announce a larger body, or whose bytes run past the limit, is
// answered 413 and the connection closed.
#include <QTcpServer>

namespace localsvc {

class GuardedTcpServer : public QTcpServer {
public:
    // The largest body a request may carry; the headers may add `headerBytes`.
    static constexpr qint64 maxBodyBytes = 1024 * 1024;
    static constexpr qint64 headerBytes = 64 * 1024;

    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr handle) override;
};

} // namespace localsvc
