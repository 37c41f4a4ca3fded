/*
 * Declares the object a room page binds to: properties for display, invokables for user actions,
 * and private handlers and coroutines that feed the properties. A page calls start() or open()
 * once, reads state through the getters as the signals fire, and calls close() when it leaves.
 * Many properties are derived from a few stored fields, so one signal often refreshes several of
 * them.
 */
#pragma once
// The live room: the host's video, the room chat, likes, gifts, following
// the host and the show's contribution ranking.
#include "chat_lines.h"
#include "facilities.h"
#include "models.h"
#include "screen_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class LiveChat;

// Construction only creates the empty message list; no network or player work happens before
// open().
class LiveRoomScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Room room READ room NOTIFY roomChanged)
    Q_PROPERTY(ChatLines* messages READ messages CONSTANT)
    Q_PROPERTY(MediaPlayer* player READ player NOTIFY playerChanged)
    Q_PROPERTY(int viewerCount READ viewerCount NOTIFY viewerCountChanged)
    Q_PROPERTY(bool following READ following NOTIFY followChanged)
    Q_PROPERTY(bool followBusy READ followBusy NOTIFY followChanged)
    Q_PROPERTY(QString followLabel READ followLabel NOTIFY followChanged)
    Q_PROPERTY(QString hostId READ hostIdText NOTIFY hostIdChanged)
    Q_PROPERTY(bool hasHostId READ hasHostId NOTIFY hostIdChanged)
    Q_PROPERTY(int rankCount READ rankCount NOTIFY rankCountChanged)
    Q_PROPERTY(QString rankPillText READ rankPillText NOTIFY rankCountChanged)
    Q_PROPERTY(QString floatingGift READ floatingGiftText NOTIFY floatingGiftChanged)
    Q_PROPERTY(bool hasFloatingGift READ hasFloatingGift NOTIFY floatingGiftChanged)
    Q_PROPERTY(QString chatInput READ chatInput WRITE setChatInput NOTIFY chatInputChanged)
    Q_PROPERTY(QString hostName READ hostName NOTIFY roomChanged)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY roomChanged)
    Q_PROPERTY(bool showsVideo READ showsVideo NOTIFY roomChanged)
    Q_PROPERTY(QString onlineText READ onlineText NOTIFY viewerCountChanged)
    Q_PROPERTY(QString viewerCountText READ viewerCountText NOTIFY viewerCountChanged)
    Q_PROPERTY(int floatingGiftMs READ floatingGiftMs WRITE setFloatingGiftMs NOTIFY floatingGiftMsChanged)

public:
    // Applied in _onMessage() as live lines arrive; loaded history is appended without being
    // trimmed.
    static constexpr int maxLines = 200;
    static constexpr int historyLimit = 50;
    // The first whole width that usesDesktopLayout() accepts: 900 gives false, 901 gives true.
    static constexpr int desktopMinWidth = 901;

    explicit LiveRoomScreen(QObject* parent = nullptr);
    ~LiveRoomScreen() override;

    // Opens the room (once): player, chat channel, subscriptions, watch
    // history, then the loads and the player start, without waiting.
    Q_INVOKABLE void open(const QVariant& room);
    // The QVariant overload ends here after converting; a variant that holds no Room is ignored
    // and leaves the screen unopened.
    void open(const Room& room);
    // How its page starts it: opens args.room.
    Q_INVOKABLE void start(const QVariantMap& args) { open(args.value(QStringLiteral("room"))); }
    // Closes in order: subscriptions, chat channel, player, text field.
    Q_INVOKABLE void close();

    // Layout: the desktop layout when the window is wider than 900.
    Q_INVOKABLE static bool usesDesktopLayout(double windowWidth) { return windowWidth > 900; }

    // These actions do nothing unless the room is open, so a tap that lands before open() or after
    // close() is harmless.
    Q_INVOKABLE void _toggleFollow();
    Q_INVOKABLE void _sendChat();
    Q_INVOKABLE void _sendLike();
    Q_INVOKABLE void _openGiftPanel();
    Q_INVOKABLE void _openRankSheet();
    Q_INVOKABLE void _openMicPanel();
    Q_INVOKABLE void _openConversation();
    // The gift panel's onSent: the user's own gift went out.
    Q_INVOKABLE void onSent(const QString& giftName, int count);

    const Room& room() const { return m_room; }
    ChatLines* messages() const { return m_messages; }
    // Null before open(), after close(), and when no player factory was found, so the view has to
    // cope with null.
    MediaPlayer* player() const { return m_player; }
    LiveChat* chat() const { return m_chat; }
    int viewerCount() const { return m_viewerCount; }
    bool following() const { return m_following; }
    bool followBusy() const { return m_followBusy; }
    QString followLabel() const;
    const std::optional<QString>& hostId() const { return m_hostId; }
    // Gives empty text when there is no id; hasHostId tells that case apart.
    QString hostIdText() const { return m_hostId.value_or(QString()); }
    bool hasHostId() const { return m_hostId.has_value(); }
    int rankCount() const { return m_rankCount; }
    QString rankPillText() const { return QStringLiteral("贡献榜 ") + QString::number(m_rankCount); }
    const std::optional<QString>& floatingGift() const { return m_floatingGift; }
    QString floatingGiftText() const { return m_floatingGift.value_or(QString()); }
    bool hasFloatingGift() const { return m_floatingGift.has_value(); }
    QString chatInput() const { return m_chatInput; }
    void setChatInput(const QString& text);
    // Without a nickname the name and the avatar use different fallback texts, so neither can be
    // derived from the other.
    QString hostName() const { return m_room.hostNickname.value_or(QStringLiteral("Velmora主播")); }
    QString avatarName() const { return m_room.hostNickname.value_or(QStringLiteral("星")); }
    // Depends on the room record alone: it can be true while player is null.
    bool showsVideo() const { return m_room.hasPlayUrl(); }
    QString onlineText() const { return QString::number(m_viewerCount) + QStringLiteral(" 在线"); }
    QString viewerCountText() const;
    int floatingGiftMs() const { return m_floatingGiftMs; }
    void setFloatingGiftMs(int ms);
    // True only between open() and close(), and once false again it stays false.
    bool isOpen() const { return m_opened && !m_closed; }

    // The address the player opens: the FLV address, else the HLS one; none
    // when the chosen one is empty.
    static std::optional<QString> playAddress(const Room& room);

signals:
    void roomChanged();
    void playerChanged();
    void viewerCountChanged();
    // Covers following, followBusy and followLabel together, so it fires when a request starts as
    // well as when it ends.
    void followChanged();
    void hostIdChanged();
    void rankCountChanged();
    void floatingGiftChanged();
    void chatInputChanged();
    void floatingGiftMsChanged();

private:
    // Keys for m_guard.begin(): a newer call under the same key supersedes the older one. Loads
    // that run once per room need no key.
    enum Load { RankCount };
    void _onMessage(const ChatMessage& line);
    void _onPresence(int viewerCount);
    void _onError(const QString& text);
    void _showFloatingGift(const QString& text);
    void _startPlayer();
    QCoro::Task<> _loadHistory();
    QCoro::Task<> _loadRoomDetail();
    // The id is taken by value because the coroutine outlives the call and m_hostId may change
    // while it waits.
    QCoro::Task<> _checkFollow(QString hostId);
    QCoro::Task<> _loadRankCount();
    QCoro::Task<> _toggleFollowTask();

    Room m_room;
    // A child of this object, created in the constructor and never replaced, so it is valid before
    // open() and after close().
    ChatLines* m_messages;
    QPointer<MediaPlayer> m_player;
    QPointer<LiveChat> m_chat;
    // Kept so that close() can cut the channel's signals before it disposes of the channel.
    QList<QMetaObject::Connection> m_subscriptions;
    int m_viewerCount = 0;
    bool m_following = false;
    bool m_followBusy = false;
    // First the room record's value, then the room detail's if that load brings one. Following,
    // the mic panel's host test and the conversation all read it, so they may act on the earlier
    // value.
    std::optional<QString> m_hostId;
    int m_rankCount = 0;
    std::optional<QString> m_floatingGift;
    QString m_chatInput;
    int m_floatingGiftMs = 3000;
    // This flag and m_closed only ever go from false to true, which makes opening and closing
    // one-time steps.
    bool m_opened = false;
    bool m_closed = false;
    // Set by the destructor alone, to keep close() from emitting playerChanged on a half-destroyed
    // object.
    bool m_destroying = false;
    ScreenGuard m_guard;
};
