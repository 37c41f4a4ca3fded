#pragma once
// The "朋友" tab: the hosts the signed-in user follows, those live now as a
// grid (their room's tile when it could be fetched) and the others as rows.
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// One cell of the live grid: the followed host, and their room when known.
struct LiveFriendCell {
    Q_GADGET
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString nickname READ nickname CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrl CONSTANT)
    // Under the nickname on the avatar card: the room title, or "正在直播".
    Q_PROPERTY(QString caption READ caption CONSTANT)
    // Whether the cell is the room's tile; the fields below are the room's.
    Q_PROPERTY(bool hasRoom READ hasRoom CONSTANT)
    Q_PROPERTY(QString roomId READ roomId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString coverUrl READ coverUrl CONSTANT)
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(qint64 viewerCount READ viewerCount CONSTANT)
    Q_PROPERTY(QString hostNickname READ hostNickname CONSTANT)
    Q_PROPERTY(QString hostAvatarUrl READ hostAvatarUrl CONSTANT)
public:
    FollowingUser user;
    std::optional<Room> room;

    QString userId() const { return user.id; }
    QString nickname() const { return user.nickname; }
    QString avatarUrl() const { return user.avatarUrlText(); }
    QString caption() const { return user.roomTitle.value_or(QStringLiteral("正在直播")); }
    bool hasRoom() const { return room.has_value(); }
    QString roomId() const { return room ? room->id : QString(); }
    QString title() const { return room ? room->title : QString(); }
    QString coverUrl() const { return room ? room->coverUrlText() : QString(); }
    QString category() const { return room ? room->category : QString(); }
    QString status() const { return room ? room->status : QString(); }
    qint64 viewerCount() const { return room ? room->viewerCount : 0; }
    QString hostNickname() const { return room ? room->hostNicknameText() : QString(); }
    QString hostAvatarUrl() const { return room ? room->hostAvatarUrlText() : QString(); }
};

class FriendsScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    // Below the header: the spinner while a load runs, the empty state, or
    // the sections.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Nobody followed (and no load running): the empty state.
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)
    Q_PROPERTY(GadgetListModelBase* live READ liveModel CONSTANT)
    Q_PROPERTY(GadgetListModelBase* offline READ offlineModel CONSTANT)
    Q_PROPERTY(QString liveSubtitle READ liveSubtitle NOTIFY listChanged)
    Q_PROPERTY(QString offlineSubtitle READ offlineSubtitle NOTIFY listChanged)

public:
    explicit FriendsScreen(QObject* parent = nullptr);

    // Live grid columns for the width available to the grid.
    Q_INVOKABLE static int columnsFor(qreal availableWidth);

    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    bool empty() const { return m_following.isEmpty(); }
    const QList<FollowingUser>& following() const { return m_following; }
    // The room fetched for a live host, by user id.
    const QHash<QString, Room>& rooms() const { return m_rooms; }
    GadgetListModel<LiveFriendCell>* live() const { return m_live; }
    GadgetListModelBase* liveModel() const { return m_live; }
    GadgetListModel<FollowingUser>* offline() const { return m_offline; }
    GadgetListModelBase* offlineModel() const { return m_offline; }
    QString liveSubtitle() const;
    QString offlineSubtitle() const;

    // The flows, awaitable for tests.
    QCoro::Task<> _load();
    QCoro::Task<> _openHost(FollowingUser host);
    QCoro::Task<> _openRoom(Room room);
    QCoro::Task<> _goDiscover();

    // From the view.
    // The tab is on view; the first time, the list loads.
    Q_INVOKABLE void showing();
    Q_INVOKABLE void reload() { _load(); }
    // A live cell: its room, or the host's room looked up now.
    Q_INVOKABLE void openLive(int row);
    Q_INVOKABLE void goDiscover() { _goDiscover(); }

signals:
    void loadingChanged();
    void listChanged();

protected:
    QCoro::Task<> refreshLoad() override { return _load(); }

private:
    enum Load { Following };
    void rebuild();

    bool m_shown = false;
    QList<FollowingUser> m_following;
    QHash<QString, Room> m_rooms;
    GadgetListModel<LiveFriendCell>* m_live;
    GadgetListModel<FollowingUser>* m_offline;
    LoadState* m_load;
};
