#pragma once
// The REST routes, one function per area. Each area is one handler class,
// built from the ApiContext, whose member functions answer its routes; the
// area lists them in one table for addApiRoutes.
#include "router.h"

#include <initializer_list>
#include <memory>

namespace localsvc {

class Store;
class RealtimeHub;

struct ApiContext {
    Store& store;
    RealtimeHub& hub;
};

// One row of an area's table: "GET", "/api/v1/rooms/{roomId}", who may call
// it, and the member function that answers it.
template <class Api> struct ApiRoute {
    const char* method;
    const char* pattern;
    Access access;
    Json (Api::*handler)(HttpCall&);
};

// Builds the area's handler object once and binds every row to it; the
// router's handlers share the object, so it lives as long as they do.
template <class Api> void addApiRoutes(Router& router, ApiContext context, std::initializer_list<ApiRoute<Api>> routes)
{
    const auto api = std::make_shared<Api>(context);
    for (const ApiRoute<Api>& route : routes) {
        router.add(route.method, QString::fromLatin1(route.pattern), route.access,
            [api, handler = route.handler](HttpCall& call) { return ((*api).*handler)(call); });
    }
}

void addAccountRoutes(Router& router, ApiContext context);
void addRoomRoutes(Router& router, ApiContext context);
void addGiftRoutes(Router& router, ApiContext context);
void addInboxRoutes(Router& router, ApiContext context);
void addProfileRoutes(Router& router, ApiContext context);
void addComplianceRoutes(Router& router, ApiContext context);
void addRealNameRoutes(Router& router, ApiContext context);
void addWalletRoutes(Router& router, ApiContext context);
void addEarningsRoutes(Router& router, ApiContext context);
void addGuildRoutes(Router& router, ApiContext context);
void addMicRoutes(Router& router, ApiContext context);

} // namespace localsvc
