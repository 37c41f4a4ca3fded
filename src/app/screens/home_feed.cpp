#include "home_feed.h"

#include "api.h"
#include "app_context.h"
#include "json_read.h"
#include "local_store.h"
#include "navigator.h"
#include "notices.h"

#include <QPointer>

HomeFeed::HomeFeed(QObject* parent) : QObject(parent), m_rooms(new RoomListModel(this))
{
    connect(m_rooms, &RoomListModel::countChanged, this, &HomeFeed::subtitleChanged);
    // Both loads start together; neither waits for the other.
    _loadCategories();
    startRoomLoad();
}

QString HomeFeed::subtitle() const
{
    if (m_loading)
        return QStringLiteral("加载中…");
    return QStringLiteral("共 %1 个直播间").arg(m_rooms->count());
}

int HomeFeed::columnsFor(qreal availableWidth)
{
    if (availableWidth > 1100)
        return 4;
    if (availableWidth > 700)
        return 3;
    return 2;
}

QString HomeFeed::chipLabel(const Json& entry)
{
    const Json* name = entry.is_object() ? jr::member(entry, "name") : nullptr;
    if (!name || !name->is_string())
        return {};
    QString label = qs(name->get<std::string>());
    if (const Json* count = jr::member(entry, "count"))
        label += QStringLiteral("  ") + jsonTextForm(*count);
    return label.trimmed();
}

QVariantList HomeFeed::categoryChips() const
{
    QVariantList chips;
    for (const Json& entry : m_categories) {
        const Json* name = entry.is_object() ? jr::member(entry, "name") : nullptr;
        if (!name || !name->is_string())
            continue; // an entry without a text name gets no chip
        chips << QVariantMap { { QStringLiteral("name"), qs(name->get<std::string>()) },
            { QStringLiteral("label"), chipLabel(entry) } };
    }
    return chips;
}

QCoro::Task<> HomeFeed::_loadCategories()
{
    QPointer<HomeFeed> self(this);
    const ApiClient api = AppContext::instance()->api();
    Json answer;
    try {
        answer = co_await api.get(QStringLiteral("/api/v1/rooms/categories"), Json::object(), false);
    } catch (...) {
        co_return; // the row then holds only "全部"
    }
    if (!self || !answer.is_array())
        co_return;
    m_categories = std::move(answer);
    emit categoriesChanged();
}

QCoro::Task<> HomeFeed::_loadRooms()
{
    QPointer<HomeFeed> self(this);
    setLoading(true);

    Json query = Json::object();
    query["sort"] = ss(m_sort);
    query["limit"] = roomLimit;
    if (m_category)
        query["category"] = ss(*m_category);

    const ApiClient api = AppContext::instance()->api();
    std::optional<QString> notice;
    std::exception_ptr failure;
    try {
        const Json answer = co_await api.get(QStringLiteral("/api/v1/rooms"), std::move(query), false);
        const Json& body = jr::object(answer, "rooms answer");
        QList<Room> rooms;
        if (const Json* items = jr::member(body, "items"))
            rooms = recordsFromJson<Room>(*items, roomLimit);
        if (self)
            m_rooms->setRooms(std::move(rooms));
    } catch (const ApiException& e) {
        notice = e.message;
    } catch (...) {
        failure = std::current_exception();
    }
    // A result for a tab that has gone is dropped, notice included.
    if (!self)
        co_return;
    if (notice) {
        if (AppContext* ctx = AppContext::instance())
            ctx->notices()->show(*notice);
    }
    setLoading(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> HomeFeed::startRoomLoad()
{
    try {
        co_await _loadRooms();
    } catch (...) {
        // An answer of the wrong shape: no notice, the previous rooms stay.
    }
}

QCoro::Task<> HomeFeed::_openRoom(Room room)
{
    QPointer<HomeFeed> self(this);
    LocalStore::addWatch(room);
    Navigator* navigator = AppContext::instance()->navigator();
    QVariantMap args;
    args.insert(QStringLiteral("room"), QVariant::fromValue(room));
    co_await navigator->openPage(QStringLiteral("LiveRoomScreen"), args);
    if (!self)
        co_return;
    startRoomLoad();
    emit refreshUnread();
}

QCoro::Task<> HomeFeed::_openSearch()
{
    QPointer<HomeFeed> self(this);
    Navigator* navigator = AppContext::instance()->navigator();
    QVariantMap args;
    args.insert(QStringLiteral("forHistory"), false);
    co_await navigator->openPage(QStringLiteral("DiscoverScreen"), args);
    if (!self)
        co_return;
    startRoomLoad();
}

void HomeFeed::reload()
{
    startRoomLoad();
}

void HomeFeed::pullToRefresh()
{
    [](QPointer<HomeFeed> self) -> QCoro::Task<> {
        ++self->m_pullsRunning;
        if (!self->m_refreshing) {
            self->m_refreshing = true;
            emit self->refreshingChanged();
        }
        try {
            co_await self->_loadRooms();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (--self->m_pullsRunning == 0) {
            self->m_refreshing = false;
            emit self->refreshingChanged();
        }
    }(this);
}

void HomeFeed::setSort(const QString& key)
{
    // The active chip reloads too.
    if (m_sort != key) {
        m_sort = key;
        emit sortChanged();
    }
    startRoomLoad();
}

void HomeFeed::selectCategory(const QString& name)
{
    if (m_category != name) {
        m_category = name;
        emit categoryChanged();
    }
    startRoomLoad();
}

void HomeFeed::selectAllCategories()
{
    if (m_category) {
        m_category.reset();
        emit categoryChanged();
    }
    startRoomLoad();
}

void HomeFeed::openRoom(int row)
{
    if (row < 0 || row >= m_rooms->count())
        return;
    _openRoom(m_rooms->at(row));
}

void HomeFeed::openSearch()
{
    _openSearch();
}

void HomeFeed::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
    emit subtitleChanged();
}
