#include "discover.h"

#include "api.h"
#include "app_context.h"
#include "json_read.h"
#include "local_store.h"
#include "navigator.h"
#include "notices.h"
#include "rooms_api.h"
#include "theme.h"

WatchedCard WatchedCard::of(const WatchedRoom& room)
{
    WatchedCard card;
    card.roomId = room.id;
    card.title = room.title;
    card.subtitle = room.hostNickname.value_or(room.category);
    card.watchedAgo = timeAgo(room.watchedAt);
    return card;
}

DiscoverScreen::DiscoverScreen(QObject* parent)
    : ScreenBase(parent), m_results(new GadgetListModel<Room>(this)), m_hotRooms(new GadgetListModel<Room>(this)),
      m_watched(new GadgetListModel<WatchedCard>(this)), m_load(new LoadState(this))
{
    connect(m_load, &LoadState::statusChanged, this, &DiscoverScreen::loadingChanged);
    connect(m_load, &LoadState::retryRequested, this, [this] { _loadDiscovery(); });
    // Both start at once; the local one needs no answer.
    _loadLocal();
    _loadDiscovery();
}

void DiscoverScreen::start(const QVariant& args)
{
    // Opened for the history, the keyboard stays off the field.
    const bool focus = !args.toMap().value(QStringLiteral("forHistory")).toBool();
    if (focus != m_focusSearch) {
        m_focusSearch = focus;
        emit focusSearchChanged();
    }
}

QStringList DiscoverScreen::hotKeywordsOf(const Json& categories, const QList<Room>& hotRooms)
{
    QStringList words;
    if (categories.is_array()) {
        for (const Json& entry : categories) {
            if (words.size() >= categoryKeywords)
                break;
            const Json* name = entry.is_object() ? jr::member(entry, "name") : nullptr;
            if (name && name->is_string())
                words << qs(name->get<std::string>()); // a repeated name is taken again
        }
    }
    for (const Room& room : hotRooms) {
        if (words.size() >= maxKeywords)
            break;
        if (!words.contains(room.category))
            words << room.category;
    }
    return words;
}

void DiscoverScreen::setFieldText(const QString& text)
{
    if (text == m_fieldText)
        return;
    m_fieldText = text;
    emit fieldTextChanged();
}

void DiscoverScreen::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

void DiscoverScreen::setSearching(bool on)
{
    if (on == m_searching)
        return;
    m_searching = on;
    emit searchingChanged();
}

void DiscoverScreen::_loadLocal()
{
    const QStringList searches = LocalStore::searchHistory();
    QList<WatchedCard> cards;
    for (const WatchedRoom& room : LocalStore::watchHistory())
        cards << WatchedCard::of(room);
    if (searches != m_searchHistory) {
        m_searchHistory = searches;
        emit searchHistoryChanged();
    }
    // Replaced every time: the "ago" texts move on even when the rooms do not.
    m_watched->setItems(std::move(cards));
}

QCoro::Task<> DiscoverScreen::_loadDiscovery()
{
    ApiClient& api = AppContext::instance()->api();
    const ScreenGuard::Ticket ticket = m_guard.begin(Discovery);
    // Side by side; nothing is applied unless both answer.
    auto roomsCall = m_guard.call(rooms::list(api, QStringLiteral("hot"), std::nullopt, hotRoomLimit), ticket);
    auto categoriesCall = m_guard.call(rooms::categories(api), ticket);
    auto hot = co_await std::move(roomsCall);
    auto categories = co_await std::move(categoriesCall);
    if (!hot || !categories)
        co_return;
    // A failure of either is silent: "暂无直播" and keywords from nothing.
    if (hot->ok() && categories->ok()) {
        m_hotRooms->setItems(std::move(hot->value()));
        m_categories = std::move(categories->value());
        const QStringList words = hotKeywordsOf(m_categories, m_hotRooms->items());
        if (words != m_hotKeywords) {
            m_hotKeywords = words;
            emit hotKeywordsChanged();
        }
    }
    m_load->settle(m_hotRooms->count());
}

QCoro::Task<> DiscoverScreen::_search(QString keyword)
{
    const QString word = keyword.trimmed();
    setFieldText(word);
    if (word.isEmpty()) {
        setQuery(QString());
        m_results->setItems({});
        co_return;
    }
    LocalStore::addSearch(word);
    _loadLocal();
    setQuery(word);
    setSearching(true);
    const ScreenGuard::Ticket ticket = m_guard.begin(Search);
    auto found = co_await m_guard.call(rooms::search(AppContext::instance()->api(), word, searchLimit), ticket);
    // Closed, or a newer search runs and ends the spinner itself.
    if (!found)
        co_return;
    if (found->ok())
        m_results->setItems(std::move(found->value()));
    setSearching(false);
    if (found->failed() && found->message())
        notify(*found->message()); // the previous results stay
}

void DiscoverScreen::editField(const QString& text)
{
    setFieldText(text);
    // Typing alone never searches; an emptied field shows the discovery view.
    if (text.isEmpty())
        setQuery(QString());
}

QCoro::Task<> DiscoverScreen::_openRoom(Room room)
{
    LocalStore::addWatch(room);
    const ScreenGuard::Life life = m_guard.life();
    co_await AppContext::instance()->navigator()->openLiveRoom(room);
    if (!life)
        co_return;
    // The room heads the watch history now.
    _loadLocal();
}

QCoro::Task<> DiscoverScreen::_openRoomById(QString roomId)
{
    auto room = co_await m_guard.call(rooms::get(AppContext::instance()->api(), roomId));
    if (!room)
        co_return;
    if (room->ok())
        co_await _openRoom(std::move(room->value()));
    else if (room->message())
        notify(*room->message());
}

void DiscoverScreen::openResult(int row)
{
    if (row >= 0 && row < m_results->count())
        _openRoom(m_results->at(row));
}

void DiscoverScreen::openHotRoom(int row)
{
    if (row >= 0 && row < m_hotRooms->count())
        _openRoom(m_hotRooms->at(row));
}

void DiscoverScreen::openWatched(int row)
{
    if (row >= 0 && row < m_watched->count())
        _openRoomById(m_watched->at(row).roomId);
}

void DiscoverScreen::clearWatchHistory()
{
    LocalStore::clearWatch();
    _loadLocal();
}

void DiscoverScreen::clearSearchHistory()
{
    LocalStore::clearSearch();
    _loadLocal();
}
