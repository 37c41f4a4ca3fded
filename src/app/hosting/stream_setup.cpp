/*
 * Drives one host's room and broadcast from the session, the hosting calls and a StreamerService.
 * Starting the screen loads the room into the editable fields. Going live fetches the push address
 * and key if needed, has the service mark the room live, then starts the broadcaster. The
 * broadcaster's state comes back by signal into m_streamState, from which the button's action, the
 * labels and the edit locks are derived. Work that spans a co_await goes through m_guard or tests
 * a Life afterwards, because the screen may close while it waits.
 */
#include "stream_setup.h"

#include "app_context.h"
#include "auth_state.h"
#include "navigator.h"
#include "notices.h"
#include "streaming_api.h"

namespace {
// Keys for m_guard.begin: a newer room load displaces an older one without disturbing a key fetch,
// and the other way round.
enum Load { MyRoom, PushKey };

// Precondition: the AppContext exists, since the pointer is used untested here, unlike in
// session().
ApiClient& api()
{
    return AppContext::instance()->api();
}

// Null without an AppContext, so callers test the result and treat null like nobody signed in.
AuthState* session()
{
    AppContext* ctx = AppContext::instance();
    return ctx ? ctx->auth() : nullptr;
}
} // namespace

// The helpers are children of the screen and go with it. The constructor only wires signals; the
// room is fetched once start() runs.
StreamSetupScreen::StreamSetupScreen(QObject* parent)
    : ScreenBase(parent), m_load(new LoadState(this)), m_keyLoad(new LoadState(this)),
      m_broadcaster(new StreamerService(this))
{
    connect(m_load, &LoadState::retryRequested, this, [this] { _loadMyRoom(); });
    // Nothing to fetch until going live: the placeholders are what there is.
    m_keyLoad->settle(1);
    // loadingKey() reads m_keyLoad and action() reads loadingKey(), so one status change has to
    // refresh both bindings.
    connect(m_keyLoad, &LoadState::statusChanged, this, [this] {
        emit busyChanged();
        emit actionChanged();
    });
    connect(m_keyLoad, &LoadState::retryRequested, this, [this] { _loadStreamKey(); });
    // The copy is stored before the signals go out, because statusText, pushing and action read
    // m_streamState when their bindings are evaluated again.
    connect(m_broadcaster, &StreamerService::stateStream, this, [this](StreamState state) {
        m_streamState = state;
        emit streamStateChanged();
        emit actionChanged();
    });
    connect(m_broadcaster, &StreamerService::statsStream, this, [this](const StreamStats& stats) {
        m_stats = stats;
        emit statsChanged();
    });
    if (AuthState* auth = session()) {
        // action() depends on realNameVerified(), so a session change can alter the button as well
        // as the banner.
        connect(auth, &AuthState::changed, this, [this] {
            emit sessionChanged();
            emit actionChanged();
        });
    }
}

StreamSetupScreen::~StreamSetupScreen()
{
    // Covers a screen destroyed without a close; after an earlier close, m_closed makes this call
    // do nothing.
    close();
}

// Ends the screen's interest in its work, not the work itself. The guard closes first, so
// coroutines that resume later find themselves cut off before the signal connections go.
void StreamSetupScreen::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_guard.close();
    // Nothing more from the broadcaster; a broadcast that runs goes on.
    disconnect(m_broadcaster, nullptr, this, nullptr);
    // Stops the statistics and silences the service; unlike stop(), it leaves the ffmpeg child
    // running.
    m_broadcaster->dispose();
    if (AuthState* auth = session())
        disconnect(auth, nullptr, this, nullptr);
}

bool StreamSetupScreen::isStreamer() const
{
    AuthState* auth = session();
    return auth && auth->isStreamer();
}

bool StreamSetupScreen::realNameVerified() const
{
    AuthState* auth = session();
    return auth && auth->isRealNameVerified();
}

// Also used by _loadMyRoom, so a finished load replaces the field's text. Equal text emits
// nothing, which keeps a two-way QML binding from echoing.
void StreamSetupScreen::setTitle(const QString& text)
{
    if (m_title == text)
        return;
    m_title = text;
    emit fieldsChanged();
}

void StreamSetupScreen::setCategory(const QString& text)
{
    if (m_category == text)
        return;
    m_category = text;
    emit fieldsChanged();
}

// Tests m_room just as _createOrUpdate does, so the label matches what saving will do.
QString StreamSetupScreen::saveLabel() const
{
    return m_room ? QStringLiteral("保存修改") : QStringLiteral("创建直播间");
}

void StreamSetupScreen::setSource(StreamSource source)
{
    // The source of a running broadcast cannot change under it.
    if (m_source == source || pushing())
        return;
    m_source = source;
    emit sourceChanged();
}

// Without a default label the compiler can warn about a state that has no case; the last return
// serves values outside the enum.
QString StreamSetupScreen::statusText() const
{
    switch (m_streamState) {
    case StreamState::idle:
        return QStringLiteral("未开播");
    case StreamState::preparing:
        return QStringLiteral("准备中");
    case StreamState::pushing:
        return QStringLiteral("推流中");
    case StreamState::error:
        return QStringLiteral("异常");
    case StreamState::stopped:
        return QStringLiteral("已停止");
    }
    return {};
}

// The literals are AARRGGBB. fromRgba takes the alpha byte from them, so the leading FF is what
// makes the colours opaque.
QColor StreamSetupScreen::statusColor() const
{
    switch (m_streamState) {
    case StreamState::idle:
        return QColor::fromRgba(0xFFB4BBCB);
    case StreamState::preparing:
        return QColor::fromRgba(0xFFFFB020);
    case StreamState::pushing:
        return QColor::fromRgba(0xFF10B981);
    case StreamState::error:
        return QColor::fromRgba(0xFFFF3B5C);
    case StreamState::stopped:
        return QColor::fromRgba(0xFF848DA3);
    }
    return {};
}

QString StreamSetupScreen::pushAddressText() const
{
    return m_pushUrl.value_or(QStringLiteral("点击下方开播自动获取"));
}

// A fetched key comes before the one delivered with the room. The room's key is for display:
// _startLive insists on m_streamKey.
QString StreamSetupScreen::streamKeyText() const
{
    if (m_streamKey)
        return *m_streamKey;
    if (m_room && m_room->streamKey)
        return *m_room->streamKey;
    return QStringLiteral("未生成");
}

// The first match wins. A key fetch or a starting child outranks the rest, so a second press does
// nothing meanwhile. For a verified account, idle, error and stopped all end at GoLive, so a
// failed broadcast can be started again.
StreamSetupScreen::Action StreamSetupScreen::action() const
{
    if (loadingKey() || m_streamState == StreamState::preparing)
        return Action::Preparing;
    if (!realNameVerified())
        return Action::RealName;
    if (m_streamState == StreamState::pushing)
        return Action::Stop;
    return Action::GoLive;
}

QString StreamSetupScreen::actionLabel() const
{
    switch (action()) {
    case Action::Preparing:
        return QStringLiteral("准备推流中…");
    case Action::RealName:
        return QStringLiteral("先完成实名认证");
    case Action::Stop:
        return QStringLiteral("结束直播并停止推流");
    case Action::GoLive:
        return QStringLiteral("一键开播");
    }
    return {};
}

// Evaluates action() afresh at the press instead of relying on the label shown. The coroutines are
// started, not awaited, and report through signals and notices.
void StreamSetupScreen::act()
{
    switch (action()) {
    case Action::Preparing:
        return;
    case Action::RealName:
        _openRealName();
        return;
    case Action::Stop:
        _stopLive();
        return;
    case Action::GoLive:
        _startLive();
        return;
    }
}

// Fractions of a second are cut off and negative times count as zero. 3725.9 s becomes 3725: 3725
// / 3600 = 1, 3725 / 60 % 60 = 2, 3725 % 60 = 5, so "01:02:05". 360000 s gives "100:00:00", as the
// width of 2 is a minimum.
QString StreamSetupScreen::formatDuration(std::chrono::microseconds elapsed)
{
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

// keyChanged goes out too, because streamKeyText falls back to the room's key.
void StreamSetupScreen::setRoom(Room room)
{
    m_room = std::move(room);
    emit roomChanged();
    emit keyChanged();
}

void StreamSetupScreen::setSaving(bool on)
{
    if (m_saving == on)
        return;
    m_saving = on;
    emit busyChanged();
}

// m_live is the service's view of the room, kept apart from m_streamState, which tells what the
// local broadcaster does; the two can differ.
void StreamSetupScreen::setLive(bool on)
{
    if (m_live == on)
        return;
    m_live = on;
    emit liveChanged();
}

QCoro::Task<> StreamSetupScreen::_loadMyRoom()
{
    AuthState* auth = session();
    if (!auth || !auth->user()) {
        // Without a signed-in user there is no room to ask for, but the spinner still has to end.
        m_load->settle(1);
        co_return;
    }
    auto rooms = co_await m_guard.call(hosting::roomsOf(api(), auth->user()->id), m_guard.begin(MyRoom));
    // Closed, or a newer load runs and ends the spinner itself.
    if (!rooms)
        co_return;
    // Silent on failure: the screen stays as it was.
    if (rooms->ok() && !rooms->value().isEmpty()) {
        // The console works with one room, the first in the list. The fields are read from the
        // copy before it is moved into setRoom, so that call has to stay last.
        Room room = rooms->value().first();
        setTitle(room.title);
        setCategory(room.category);
        setLive(room.isLive());
        setRoom(std::move(room));
    }
    // Reached after a failure or an empty list as well, so the spinner does not hang.
    m_load->settle(1);
}

QCoro::Task<> StreamSetupScreen::_createOrUpdate()
{
    // m_saving turns away a second press while a save runs; a room being broadcast is not edited.
    if (m_saving || pushing())
        co_return;
    const QString title = m_title.trimmed();
    if (title.isEmpty()) {
        notify(QStringLiteral("请填写直播标题"));
        co_return;
    }
    const QString category = m_category.trimmed();
    setSaving(true);
    // _loadMyRoom returns nothing that tells whether the screen closed during it, so the Life is
    // tested after that call, before members are touched.
    const ScreenGuard::Life life = m_guard.life();
    // Stays empty when the service gives no message; then no notice appears.
    std::optional<QString> failure;
    bool saved = false;
    if (!m_room) {
        auto created = co_await m_guard.call(hosting::create(api(), title, category));
        if (!created)
            co_return;
        if (created->ok()) {
            // From now on m_room is set, so the next save updates this room instead of creating
            // another.
            setRoom(std::move(created->value()));
            saved = true;
        } else {
            failure = created->message();
        }
    } else {
        auto updated = co_await m_guard.call(hosting::update(api(), m_room->id, title, category));
        if (!updated)
            co_return;
        if (updated->ok()) {
            // The fields take what the service now holds.
            co_await _loadMyRoom();
            if (!life)
                co_return;
            // The update has succeeded whatever the reload did, since a failed reload is silent
            // and leaves the fields as they were.
            saved = true;
        } else {
            failure = updated->message();
        }
    }
    if (saved)
        notify(QStringLiteral("直播间信息已保存"));
    else if (failure)
        notify(*failure);
    setSaving(false);
}

// Reports its result through m_pushUrl and m_streamKey, which are set together on success and left
// alone on failure; _startLive tests them afterwards.
QCoro::Task<> StreamSetupScreen::_loadStreamKey()
{
    if (!m_room)
        co_return;
    const ScreenGuard::Ticket ticket = m_guard.begin(PushKey);
    m_keyLoad->start();
    auto key = co_await m_guard.call(hosting::streamKey(api(), m_room->id), ticket);
    if (!key)
        co_return;
    if (key->ok()) {
        m_pushUrl = key->value().pushUrl;
        m_streamKey = key->value().streamKey;
        emit keyChanged();
    } else if (key->message()) {
        notify(*key->message()); // the placeholders stay
    }
    // Also reached after a failure; otherwise action() would stay at Preparing and the button
    // would remain dead.
    m_keyLoad->settle(1);
}

QCoro::Task<> StreamSetupScreen::_startLive()
{
    if (!m_room)
        co_return;
    if (!realNameVerified()) {
        notify(QStringLiteral("请先完成实名认证后再开播"));
        co_await _openRealName();
        co_return;
    }
    const ScreenGuard::Life life = m_guard.life();
    // Values from an earlier fetch are used again, so going live a second time skips this request.
    if (!m_pushUrl || !m_streamKey) {
        co_await _loadStreamKey();
        if (!life)
            co_return;
        if (!m_pushUrl || !m_streamKey) {
            notify(QStringLiteral("获取推流信息失败"));
            co_return;
        }
    }
    // Copies in the coroutine's frame: the push address and key must outlast the wait for the
    // service, whatever happens to the members.
    const QString roomId = m_room->id;
    const QString pushUrl = *m_pushUrl;
    const QString key = *m_streamKey;
    auto started = co_await m_guard.call(hosting::start(api(), roomId));
    // Gone meanwhile: its broadcaster is gone too, and no broadcast is begun
    // that nobody sees start.
    if (!started)
        co_return;
    if (started->failed()) {
        if (started->message())
            notify(*started->message());
        co_return;
    }
    // Set before ffmpeg starts, because the service already counts the room as live even if the
    // push then fails.
    setLive(true);
    try {
        co_await m_broadcaster->start(pushUrl, m_source, key);
    } catch (const StreamerError& e) {
        // The room stays live at the service: nothing is undone.
        if (life)
            notify(QStringLiteral("推流启动失败: ") + e.text);
        co_return;
    }
    if (life)
        notify(QStringLiteral("推流已启动，去首页看看你的直播间吧"));
}

// The local push ends first, then the service is told. Both waits can outlast the screen, hence a
// Life test after each.
QCoro::Task<> StreamSetupScreen::_stopLive()
{
    const ScreenGuard::Life life = m_guard.life();
    co_await m_broadcaster->stop();
    if (!life)
        co_return;
    if (m_room) {
        // A failure is not shown: the broadcast is over either way.
        co_await m_guard.call(hosting::stop(api(), m_room->id));
        if (!life)
            co_return;
    }
    setLive(false);
    notify(QStringLiteral("已结束直播"));
}

// Touches no member after the first wait, so it needs no Life test even if the screen closes under
// the real-name page.
QCoro::Task<> StreamSetupScreen::_openRealName()
{
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    co_await ctx->navigator()->openRealName();
    // The banner follows the refreshed session on its own.
    if (AuthState* auth = session())
        co_await auth->refreshUser();
}

// Shares m_saving with _createOrUpdate, so an upgrade and a save exclude each other. isStreamer is
// not set here; it is read from the session.
QCoro::Task<> StreamSetupScreen::_upgrade()
{
    AuthState* auth = session();
    if (m_saving || !auth)
        co_return;
    setSaving(true);
    auto done = co_await m_guard.call(auth->upgradeToStreamer());
    if (!done)
        co_return;
    if (done->ok())
        notify(QStringLiteral("已成为主播，可以开播了"));
    else if (done->message())
        notify(*done->message());
    setSaving(false);
}
