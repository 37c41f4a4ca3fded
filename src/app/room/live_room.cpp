/*
 * Runs one room from open() to close(). Opening creates the player and the chat channel,
 * subscribes to the channel's signals, then starts the loads and playback side by side, each
 * updating its own fields and signals when it finishes. User actions go out through the chat
 * channel, the API or the navigator. After close() the handlers stop at isOpen() and the awaited
 * loads stop at an empty result from m_guard, so late replies change nothing.
 */
#include "live_room.h"

#include "app_context.h"
#include "auth_state.h"
#include "live_chat.h"
#include "local_store.h"
#include "navigator.h"
#include "notices.h"
#include "plugin_registry.h"
#include "rooms_api.h"
#include "theme.h"

#include <QTimer>

LiveRoomScreen::LiveRoomScreen(QObject* parent) : QObject(parent), m_messages(new ChatLines(this))
{
}

LiveRoomScreen::~LiveRoomScreen()
{
    // Nobody listens any more: release without notifying.
    m_destroying = true;
    // Returns at once if the page has closed the room already; otherwise this is where the channel
    // and player are released.
    close();
}

void LiveRoomScreen::open(const QVariant& room)
{
    if (room.canConvert<Room>())
        open(room.value<Room>());
}

std::optional<QString> LiveRoomScreen::playAddress(const Room& room)
{
    // The choice goes by presence, not content: an FLV address that is set but empty yields none,
    // even when an HLS address exists.
    const std::optional<QString> chosen = room.playUrlFlv ? room.playUrlFlv : room.playUrlHls;
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

void LiveRoomScreen::open(const Room& room)
{
    // m_opened is never reset, so a closed screen cannot be opened again; another room needs a new
    // object.
    if (m_opened)
        return;
    m_opened = true;
    m_room = room;
    emit roomChanged();
    AppContext* ctx = AppContext::instance();

    // 1. The player and its video output (the view attaches its video item).
    if (auto* factory = ctx && ctx->plugins() ? ctx->plugins()->find<MediaPlayerFactory>() : nullptr) {
        // Stays null without a context, plugins or a factory. The room still opens then, and
        // _startPlayer() returns early.
        m_player = factory->createPlayer(this);
        emit playerChanged();
    }

    // 2. The chat channel, connected at once.
    const QString token = ctx ? ctx->api().accessTokenOrEmpty() : QString();
    m_chat = new LiveChat(m_room.id, token, this);
    m_chat->connect();

    // 3. Its three streams.
    m_subscriptions << QObject::connect(m_chat, &LiveChat::messages, this, &LiveRoomScreen::_onMessage);
    m_subscriptions << QObject::connect(m_chat, &LiveChat::presence, this, &LiveRoomScreen::_onPresence);
    m_subscriptions << QObject::connect(m_chat, &LiveChat::errors, this, &LiveRoomScreen::_onError);

    // 4. The watch history (a local write; nothing to wait for).
    LocalStore::addWatch(m_room);

    // 5. The host id as the record has it, until the room detail says otherwise.
    m_hostId = m_room.hostId;
    emit hostIdChanged();

    // 6. The loads and the player, side by side.
    _loadHistory();
    // The tasks are not awaited: each runs to its first suspension and returns here, so a slow or
    // failed load holds up none of the others.
    _loadRoomDetail();
    _loadRankCount();
    _startPlayer();
}

void LiveRoomScreen::close()
{
    if (!m_opened || m_closed)
        return;
    // Set before anything is torn down, so a handler or timer that runs during or after the
    // teardown sees isOpen() as false.
    m_closed = true;
    // Calls still in flight now resume with an empty result, which each coroutine tests before it
    // touches a member.
    m_guard.close();
    for (const auto& c : std::as_const(m_subscriptions))
        QObject::disconnect(c);
    m_subscriptions.clear();
    if (m_chat) {
        // Disposing first detaches the socket and silences the channel; the dispose() in its
        // destructor then has nothing left to do.
        m_chat->dispose();
        delete m_chat.data();
    }
    if (m_player) {
        m_player->release();
        // The raw pointer is kept because m_player is cleared before playerChanged: the view reads
        // null and lets go while the player object still exists, and deletion waits for the event
        // loop.
        MediaPlayer* player = m_player.data();
        m_player.clear();
        if (!m_destroying)
            emit playerChanged();
        player->deleteLater();
    }
    m_chatInput.clear();
}

void LiveRoomScreen::_startPlayer()
{
    const std::optional<QString> address = playAddress(m_room);
    if (!address || !m_player)
        return;
    // Connected before open() so that a failure reported straight away is not missed.
    QObject::connect(m_player, &MediaPlayer::openFailed, this, [this](const QString&) {
        if (!isOpen())
            return;
        if (auto* ctx = AppContext::instance())
            ctx->notices()->show(QStringLiteral("播放失败，主播可能尚未推流"), 4000);
    });
    m_player->open(*address);
}

void LiveRoomScreen::_onMessage(const ChatMessage& line)
{
    if (!isOpen())
        return;
    m_messages->append(line);
    // One line in, at most one out. At 200 lines a new one makes 201 and the oldest goes; a list
    // that history took to 210 stays at 210 instead of shrinking to 200.
    if (m_messages->count() > maxLines)
        m_messages->removeFirst();
    if (line.isGift()) {
        // Missing fields fall back one by one; with none of them set the text reads "游客 送出 礼物 x1".
        _showFloatingGift(line.nickname.value_or(QStringLiteral("游客")) + QStringLiteral(" 送出 ")
            + line.giftName.value_or(QStringLiteral("礼物")) + QStringLiteral(" x")
            + QString::number(line.giftCount.value_or(1)));
    }
    m_messages->render();
}

void LiveRoomScreen::_onPresence(int viewerCount)
{
    if (!isOpen())
        return;
    m_viewerCount = viewerCount;
    emit viewerCountChanged();
}

void LiveRoomScreen::_onError(const QString& text)
{
    if (!isOpen())
        return;
    notify(text);
}

void LiveRoomScreen::_showFloatingGift(const QString& text)
{
    // With the default 3000 ms, a gift at 0 s and another at 2 s means the first timer clears the
    // second text at 3 s, after one second on show. The second timer, at 5 s, finds nothing left
    // to clear.
    m_floatingGift = text;
    emit floatingGiftChanged();
    // Not cancelled by a newer announcement: the oldest pending timer clears
    // whatever is showing when it fires.
    QTimer::singleShot(m_floatingGiftMs, this, [this] {
        if (!isOpen())
            return;
        m_floatingGift.reset();
        emit floatingGiftChanged();
    });
}

void LiveRoomScreen::onSent(const QString& giftName, int count)
{
    if (!isOpen())
        return;
    // The sender's own announcement comes from this call and not from a chat frame; the ranking is
    // reloaded because the gift may have changed it.
    _showFloatingGift(QStringLiteral("你送出 ") + giftName + QStringLiteral(" x") + QString::number(count));
    _loadRankCount();
}

QCoro::Task<> LiveRoomScreen::_loadHistory()
{
    // The result has two layers: empty means the guard dropped the call, failed() means the
    // request itself went wrong.
    auto lines = co_await m_guard.call(rooms::history(AppContext::instance()->api(), m_room.id, historyLimit));
    if (!lines || lines->failed())
        co_return; // the room simply starts without history
    // After any live lines that came first; the cap applies to live lines only.
    m_messages->append(lines->value());
    m_messages->render();
}

QCoro::Task<> LiveRoomScreen::_loadRoomDetail()
{
    auto hostId = co_await m_guard.call(rooms::hostId(AppContext::instance()->api(), m_room.id));
    // On any of these exits m_hostId keeps the value from the room record, and the follow state is
    // not queried.
    if (!hostId || hostId->failed() || !hostId->value())
        co_return;
    m_hostId = hostId->value();
    emit hostIdChanged();
    co_await _checkFollow(*m_hostId);
}

QCoro::Task<> LiveRoomScreen::_checkFollow(QString hostId)
{
    auto following = co_await m_guard.call(users::isFollowing(AppContext::instance()->api(), hostId));
    if (!following || following->failed())
        co_return;
    m_following = following->value();
    emit followChanged();
}

QCoro::Task<> LiveRoomScreen::_loadRankCount()
{
    // Reloaded after each own gift: only the latest count is shown.
    auto rank = co_await m_guard.call(rooms::rank(AppContext::instance()->api(), m_room.id), m_guard.begin(RankCount));
    if (!rank || rank->failed())
        co_return;
    // The count is the number of entries in the returned ranking, not a total the service sends.
    m_rankCount = int(rank->value().size());
    emit rankCountChanged();
}

QString LiveRoomScreen::viewerCountText() const
{
    return formatCount(m_viewerCount);
}

QString LiveRoomScreen::followLabel() const
{
    if (m_followBusy)
        return QStringLiteral("…");
    return m_following ? QStringLiteral("已关注") : QStringLiteral("+ 关注");
}

void LiveRoomScreen::_toggleFollow()
{
    // The task dereferences m_hostId, so it must be set here; the busy test keeps a second tap
    // from sending another request before the first is answered.
    if (!m_hostId || m_followBusy || !isOpen())
        return;
    _toggleFollowTask();
}

QCoro::Task<> LiveRoomScreen::_toggleFollowTask()
{
    m_followBusy = true;
    emit followChanged();
    // Taken before the await because _checkFollow() may write m_following meanwhile. From false,
    // the request asks for true, and success stores true whatever was written in between.
    const bool wasFollowing = m_following;
    auto done = co_await m_guard.call(users::setFollowing(AppContext::instance()->api(), *m_hostId, !wasFollowing));
    // A closed room says nothing more, its failures included.
    if (!done)
        co_return;
    // A failure leaves the follow state as it was, and one without a message shows nothing.
    if (done->ok())
        m_following = !wasFollowing;
    else if (done->message())
        if (AppContext* ctx = AppContext::instance())
            ctx->notices()->show(*done->message());
    m_followBusy = false;
    emit followChanged();
}

void LiveRoomScreen::setChatInput(const QString& text)
{
    // Stops a two-way text binding from signalling back and forth over an unchanged value.
    if (m_chatInput == text)
        return;
    m_chatInput = text;
    emit chatInputChanged();
}

void LiveRoomScreen::_sendChat()
{
    if (!isOpen())
        return;
    // Only the sent copy is trimmed: "  hi " goes out as "hi", while a field of mere spaces sends
    // nothing and is left alone.
    const QString text = m_chatInput.trimmed();
    if (text.isEmpty())
        return;
    // Not shown locally: the service echoes the line on the channel.
    m_chat->sendChat(text);
    m_chatInput.clear();
    emit chatInputChanged();
}

void LiveRoomScreen::_sendLike()
{
    if (isOpen())
        m_chat->sendLike();
}

void LiveRoomScreen::setFloatingGiftMs(int ms)
{
    // Zero and negative values are ignored. Timers already running keep the duration they started
    // with.
    if (ms <= 0 || ms == m_floatingGiftMs)
        return;
    m_floatingGiftMs = ms;
    emit floatingGiftMsChanged();
}

void LiveRoomScreen::_openGiftPanel()
{
    if (!isOpen())
        return;
    // The panel calls onSent on this object after each successful send.
    AppContext::instance()->navigator()->openGiftPanel(m_room.id, this);
}

void LiveRoomScreen::_openRankSheet()
{
    if (!isOpen())
        return;
    AppContext::instance()->navigator()->openRankSheet(m_room.id);
}

void LiveRoomScreen::_openMicPanel()
{
    if (!isOpen())
        return;
    AppContext* ctx = AppContext::instance();
    // The conditional yields a temporary optional, and binding it to this const reference keeps it
    // alive to the end of the function.
    const std::optional<User>& user = ctx->auth() ? ctx->auth()->user() : std::optional<User>();
    const QString userId = user ? user->id : QString();
    // Both ids must be known and equal, so a signed-out visitor is never host, nor is anyone while
    // the host id is missing.
    const bool isHost = user.has_value() && m_hostId.has_value() && user->id == *m_hostId;
    ctx->navigator()->openMicPanel(m_room.id, isHost, ctx->api().accessTokenOrEmpty(), userId);
}

void LiveRoomScreen::_openConversation()
{
    // The host id names the conversation, so there is nothing to open without it; a missing
    // nickname only changes the title text.
    if (!isOpen() || !m_hostId)
        return;
    AppContext::instance()->navigator()->openChatDetail(
        *m_hostId, m_room.hostNickname.value_or(QStringLiteral("主播")), std::nullopt);
}
