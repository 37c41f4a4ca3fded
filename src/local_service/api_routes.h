#pragma once
// The REST routes, one function per area.
#include "router.h"

namespace localsvc {

class Store;
class RealtimeHub;

struct ApiContext {
    Store& store;
    RealtimeHub& hub;
};

void addAccountRoutes(Router& router, ApiContext context);
void addRoomRoutes(Router& router, ApiContext context);
void addGiftRoutes(Router& router, ApiContext context);
void addInboxRoutes(Router& router, ApiContext context);

} // namespace localsvc
