#include "friends.h"

#include "api.h"
#include "app_context.h"
#include "navigator.h"
#include "notices.h"
#include "profile_api.h"
#include "rooms_api.h"
#include "theme.h"

#include <vector>

FriendsScreen::FriendsScreen(QObject* parent)
    : ScreenBase(parent), m_live(new GadgetListModel<LiveFriendCell>(this)),
      m_offline(new GadgetListModel<FollowingUser>(this)), m_load(new LoadState(this))
{
    connect(m_load, &LoadState::statusChanged, this, &FriendsScreen::loadingChanged);
    connect(m_load, &LoadState::retryRequested, this, [this] { _load(); });
}

void FriendsScreen::showing()
{
    // Made with the home shell, the tab loads once it is first on view; later
    // loads come from a pull or a return from a page.
    if (m_shown)
        return;
    m_shown = true;
    _load();
}

int FriendsScreen::columnsFor(qreal availableWidth)
{
    return roomGridColumns(availableWidth);
}

QString FriendsScreen::liveSubtitle() const
{
    return QString::number(m_live->count()) + QStringLiteral(" 个关注的频道开播中");
}

QString FriendsScreen::offlineSubtitle() const
{
    return QString::number(m_offline->count()) + QStringLiteral(" 位主播");
}

void FriendsScreen::rebuild()
{
    QList<LiveFriendCell> live;
    QList<FollowingUser> offline;
    for (const FollowingUser& user : m_following) {
        if (!user.isLive) {
            offline << user;
            continue;
        }
        LiveFriendCell cell { user, std::nullopt };
        if (auto it = m_rooms.constFind(user.id); it != m_rooms.cend())
            cell.room = *it;
        live << cell;
    }
    m_live->setItems(std::move(live));
    m_offline->setItems(std::move(offline));
    emit listChanged();
}

QCoro::Task<> FriendsScreen::_load()
{
    if (!m_guard.isOpen())
        co_return;
    const ScreenGuard::Ticket ticket = m_guard.begin(Following);
    m_load->start();
    ApiClient api = AppContext::instance()->api();
    auto answer = co_await m_guard.call(profile::following(api), ticket);
    // The tab has gone, or a newer load runs and ends the loading itself.
    if (!answer)
        co_return;
    if (answer->failed()) {
        if (answer->message())
            notify(*answer->message()); // the last list stays
        m_load->settle(m_following.size());
        co_return;
    }
    QList<FollowingUser> fresh = std::move(answer->value());
    fresh.removeIf([](const FollowingUser& u) { return u.id.isEmpty(); });

    // Every live host's room at once; a lookup that fails leaves the avatar card.
    std::vector<QCoro::Task<Outcome<Room>>> lookups;
    QStringList owners;
    for (const FollowingUser& user : std::as_const(fresh)) {
        if (user.isLive && user.roomId) {
            lookups.push_back(attempt(rooms::get(api, *user.roomId)));
            owners << user.id;
        }
    }
    QHash<QString, Room> found;
    const ScreenGuard::Life life = m_guard.life();
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        Outcome<Room> room = co_await std::move(lookups[i]);
        if (room.ok())
            found.insert(owners.at(qsizetype(i)), std::move(room.value()));
    }
    if (!life || !m_guard.isLatest(ticket))
        co_return;
    m_following = std::move(fresh);
    m_rooms = std::move(found);
    rebuild();
    m_load->settle(m_following.size());
}

QCoro::Task<> FriendsScreen::_openRoom(Room room)
{
    const ScreenGuard::Life life = m_guard.life();
    co_await AppContext::instance()->navigator()->openLiveRoom(room);
    if (!life)
        co_return;
    // A host followed or unfollowed in the room shows at once.
    _load();
}

QCoro::Task<> FriendsScreen::_openHost(FollowingUser host)
{
    if (auto it = m_rooms.constFind(host.id); it != m_rooms.cend()) {
        co_await _openRoom(*it);
        co_return;
    }
    if (!host.roomId)
        co_return; // nothing to open
    auto room = co_await m_guard.call(rooms::get(AppContext::instance()->api(), *host.roomId));
    if (!room)
        co_return;
    if (room->ok())
        co_await _openRoom(std::move(room->value()));
    else if (room->message())
        notify(*room->message());
}

QCoro::Task<> FriendsScreen::_goDiscover()
{
    const ScreenGuard::Life life = m_guard.life();
    co_await AppContext::instance()->navigator()->openDiscover(/*forHistory=*/false);
    if (!life)
        co_return;
    _load();
}

void FriendsScreen::openLive(int row)
{
    if (row >= 0 && row < m_live->count())
        _openHost(m_live->at(row).user);
}
