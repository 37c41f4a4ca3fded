#pragma once
// Maps "METHOD /api/v1/rooms/{roomId}/rank" patterns to handlers.
#include "http_call.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace localsvc {

enum class Access {
    Public, // no token read
    Optional, // the user is known when a valid token came, but none is required
    Signed, // a valid token is required
};

using Handler = std::function<Json(HttpCall&)>;

class Router {
public:
    void add(const QByteArray& method, const QString& pattern, Access access, Handler handler);

    struct Route {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;
    };
    enum class Outcome { NotFound, WrongMethod, Found };
    // Finds the route for the call's method and path and fills its params.
    Outcome match(HttpCall& call, const Route*& route) const;

private:
    static QStringList split(const QString& path);
    std::vector<Route> m_routes;
};

} // namespace localsvc
