/*
 * Fills the inbox tab with notifications and conversations fetched together, and keeps them
 * current. The poll timer, a retry, a pushed direct message and the return from an opened page all
 * end in _load(), which swaps both lists in one step and reports a changed unread total. The full
 * notification list is held apart from the visible model, so a new filter needs no request. The
 * coroutines check the screen guard after a wait, because the screen may close while an answer is
 * under way.
 */
#include "inbox.h"

#include "app_context.h"
#include "dm_service.h"
#include "inbox_api.h"
#include "navigator.h"
#include "notices.h"
#include "rooms_api.h"

namespace {

// The only values setFilter() accepts. Apart from "all", each is compared with
// AppNotification::kind exactly as written.
const QStringList kFilters
    = { QStringLiteral("all"), QStringLiteral("follow"), QStringLiteral("gift"), QStringLiteral("live") };

struct Lists {
    QList<AppNotification> notifications;
    QList<Conversation> conversations;
};

// Both lists side by side; nothing unless both arrive well formed.
QCoro::Task<std::optional<Lists>> loadBoth(ApiClient api)
{
    // QCoro tasks start when called, so both requests are running before the first co_await.
    // Awaiting them in turn takes as long as the slower one, not the sum.
    auto notifications = attempt(inbox::notifications(api));
    auto conversations = attempt(inbox::conversations(api));
    auto n = co_await std::move(notifications);
    auto c = co_await std::move(conversations);
    if (n.failed() || c.failed())
        co_return std::nullopt;
    co_return Lists { std::move(n.value()), std::move(c.value()) };
}

} // namespace

InboxScreen::InboxScreen(QObject* parent)
    : ScreenBase(parent), m_visible(new GadgetListModel<AppNotification>(this)),
      m_conversations(new GadgetListModel<Conversation>(this)), m_notificationLoad(new LoadState(this)),
      m_conversationLoad(new LoadState(this))
{
    // loading() is true while either state loads, so both report through one signal. A retry on
    // either list fetches both.
    for (LoadState* load : { m_notificationLoad, m_conversationLoad }) {
        connect(load, &LoadState::statusChanged, this, &InboxScreen::loadingChanged);
        connect(load, &LoadState::retryRequested, this, [this] { _load(); });
    }
    _load();
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { _load(); });
    m_pollTimer.start();
    // Without a shell's channel the inbox still works, by its poll.
    setDm(currentDm());
}

InboxScreen::~InboxScreen() = default;

void InboxScreen::setDm(DirectMessageService* dm)
{
    // Dropping the old connection first keeps one message from starting two loads after a change
    // of channel. With nullptr nothing is connected again and the poll alone remains.
    disconnect(m_dmConnection);
    if (dm)
        m_dmConnection = connect(dm, &DirectMessageService::messages, this, [this] { _load(); });
}

// Counts all notifications, whatever the filter shows. Two unread notifications and conversations
// with 3 and -1 unread give 2 + 3 + 0 = 5.
qint64 InboxScreen::unreadTotal() const
{
    qint64 total = 0;
    for (const AppNotification& n : m_notifications)
        total += n.read ? 0 : 1;
    for (const Conversation& c : m_conversations->items())
        total += std::max<qint64>(0, c.unread);
    return total;
}

QList<AppNotification> InboxScreen::visibleFor(const QList<AppNotification>& all, const QString& filter)
{
    if (filter == QLatin1String("all"))
        return all;
    QList<AppNotification> out;
    for (const AppNotification& n : all)
        if (n.kind == filter)
            out << n;
    return out;
}

void InboxScreen::applyFilter()
{
    m_visible->setItems(visibleFor(m_notifications, m_filter));
    // Until the first load ends its spinner stays.
    if (!m_notificationLoad->loading())
        m_notificationLoad->settle(m_visible->count());
}

QCoro::Task<> InboxScreen::_load()
{
    // Loads overlap (poll, channel, pull, returns): only the latest one to
    // begin is applied, and it replaces both lists wholesale.
    auto answer = co_await m_guard.call(loadBoth(AppContext::instance()->api()), m_guard.begin(Everything));
    if (!answer)
        co_return;
    std::optional<Lists> lists = answer->ok() ? std::move(answer->value()) : std::nullopt;
    if (lists) {
        // Must be taken before the lists are replaced, since unreadTotal() counts from them.
        const qint64 before = unreadTotal();
        m_notifications = std::move(lists->notifications);
        m_conversations->setItems(std::move(lists->conversations));
        m_visible->setItems(visibleFor(m_notifications, m_filter));
        if (unreadTotal() != before)
            emit unreadTotalChanged();
    }
    // A failure is silent: the lists keep what they had, the first spinner goes.
    m_notificationLoad->settle(m_visible->count());
    m_conversationLoad->settle(m_conversations->count());
    // Sent after each applied success, even when the total is unchanged.
    if (lists)
        emit refreshUnread();
}

QCoro::Task<> InboxScreen::_markAllRead()
{
    auto done = co_await m_guard.call(inbox::markAllRead(AppContext::instance()->api()));
    if (!done)
        co_return;
    if (done->failed()) {
        if (done->message())
            notify(*done->message());
        co_return;
    }
    // The screen may be gone once the reload ends, so its life is noted first. Waiting for the
    // reload puts the notice after the fresh lists.
    const ScreenGuard::Life life = m_guard.life();
    co_await _load();
    if (life)
        notify(allReadText());
}

// Takes the notification by value: a reload during one of the waits may replace the model row it
// came from.
QCoro::Task<> InboxScreen::_openNotification(AppNotification notification)
{
    const ScreenGuard::Life life = m_guard.life();
    ApiClient api = AppContext::instance()->api();
    if (!notification.read) {
        // A failure here is silent; the room still opens.
        auto marked = co_await m_guard.call(inbox::markRead(api, notification.id));
        if (!marked)
            co_return;
        // Not awaited, so the reload runs beside the room request below.
        if (marked->ok())
            _load();
    }
    if (!notification.roomId)
        co_return;
    auto room = co_await m_guard.call(rooms::get(api, *notification.roomId));
    if (!room || room->failed())
        co_return; // a room that cannot be read opens nothing, silently
    co_await AppContext::instance()->navigator()->openLiveRoom(room->value());
    if (life)
        _load();
}

QCoro::Task<> InboxScreen::_openConversation(Conversation conversation)
{
    const ScreenGuard::Life life = m_guard.life();
    QCoro::Task<> page = AppContext::instance()->navigator()->openChatDetail(
        conversation.peerId, conversation.nickname, conversation.avatarUrl);
    co_await std::move(page);
    if (life)
        _load();
}

void InboxScreen::setSegment(int segment)
{
    if (segment != 0 && segment != 1)
        return;
    if (segment == m_segment)
        return;
    m_segment = segment;
    emit segmentChanged();
}

void InboxScreen::setFilter(const QString& filter)
{
    if (!kFilters.contains(filter) || filter == m_filter)
        return;
    m_filter = filter;
    applyFilter();
    emit filterChanged();
}

void InboxScreen::openNotification(int row)
{
    // The row counts in the filtered model, not in m_notifications. With "gift" chosen, row 0 is
    // the first gift, wherever it stands in the full list.
    if (row >= 0 && row < m_visible->count())
        _openNotification(m_visible->at(row));
}

void InboxScreen::openConversation(int row)
{
    if (row >= 0 && row < m_conversations->count())
        _openConversation(m_conversations->at(row));
}
