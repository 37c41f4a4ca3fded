#pragma once

namespace localsvc {

class Store;

// Fills a fresh database with the demo accounts, hosts, rooms, gift
// catalogue, chat history, follows, notifications and conversations.
void seedDemoContent(Store& store);

} // namespace localsvc
