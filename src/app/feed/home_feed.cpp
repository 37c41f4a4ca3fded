#include "home_feed.h"

#include "api.h"
#include "app_context.h"
#include "json_read.h"
#include "local_store.h"
#include "navigator.h"
#include "notices.h"
#include "rooms_api.h"
#include "theme.h"

HomeFeed::HomeFeed(QObject* parent)
    : ScreenBase(parent), m_rooms(new GadgetListModel<Room>(this)), m_load(new LoadState(this))
{
    connect(m_rooms, &GadgetListModelBase::countChanged, this, &HomeFeed::subtitleChanged);
    connect(m_load, &LoadState::statusChanged, this, &HomeFeed::loadingChanged);
    connect(m_load, &LoadState::statusChanged, this, &HomeFeed::subtitleChanged);
    // Both loads start together; neither waits for the other.
    _loadCategories();
    _loadRooms();
}

QString HomeFeed::subtitle() const
{
    if (loading())
        return QStringLiteral("加载中…");
    return QStringLiteral("共 %1 个直播间").arg(m_rooms->count());
}

int HomeFeed::columnsFor(qreal availableWidth)
{
    return roomGridColumns(availableWidth);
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
    auto answer = co_await m_guard.call(rooms::categories(AppContext::instance()->api()), m_guard.begin(Categories));
    // Any failure leaves the row with only "全部".
    if (!answer || answer->failed())
        co_return;
    m_categories = std::move(answer->value());
    emit categoriesChanged();
}

QCoro::Task<> HomeFeed::_loadRooms()
{
    if (!m_guard.isOpen())
        co_return;
    const ScreenGuard::Ticket ticket = m_guard.begin(Rooms);
    m_load->start();
    auto answer
        = co_await m_guard.call(rooms::list(AppContext::instance()->api(), m_sort, m_category, roomLimit), ticket);
    // The tab has gone, or a newer load runs and will end the loading itself.
    if (!answer)
        co_return;
    if (answer->ok())
        m_rooms->setItems(std::move(answer->value()));
    else if (answer->message())
        notify(*answer->message()); // the previous rooms stay
    m_load->settle(m_rooms->count());
}

QCoro::Task<> HomeFeed::_openRoom(Room room)
{
    const ScreenGuard::Life life = m_guard.life();
    LocalStore::addWatch(room);
    Navigator* navigator = AppContext::instance()->navigator();
    co_await navigator->openLiveRoom(room);
    if (!life)
        co_return;
    _loadRooms();
    emit refreshUnread();
}

QCoro::Task<> HomeFeed::_openSearch()
{
    const ScreenGuard::Life life = m_guard.life();
    Navigator* navigator = AppContext::instance()->navigator();
    co_await navigator->openDiscover(/*forHistory=*/false);
    if (!life)
        co_return;
    _loadRooms();
}

void HomeFeed::reload()
{
    _loadRooms();
}

void HomeFeed::setSort(const QString& key)
{
    // The active chip reloads too.
    if (m_sort != key) {
        m_sort = key;
        emit sortChanged();
    }
    _loadRooms();
}

void HomeFeed::selectCategory(const QString& name)
{
    if (m_category != name) {
        m_category = name;
        emit categoryChanged();
    }
    _loadRooms();
}

void HomeFeed::selectAllCategories()
{
    if (m_category) {
        m_category.reset();
        emit categoryChanged();
    }
    _loadRooms();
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
