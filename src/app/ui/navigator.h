#pragma once
// Navigation as a service: screens open pages, sheets and dialogs through it
// and await their results; the root window carries the requests out and
// reports back through finish(). Tests play the root window's part.
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct Room;

class NavigationRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done(const QVariant& result);
};

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached through AppContext")
public:
    using QObject::QObject;

    // The pages and sheets by name: AppContext::viewUrl finds "<name>View.qml".
    static inline const QString liveRoomPage = QStringLiteral("LiveRoomScreen");
    static inline const QString discoverPage = QStringLiteral("DiscoverScreen");
    static inline const QString chatDetailPage = QStringLiteral("ChatDetailScreen");
    static inline const QString commercePage = QStringLiteral("CommerceScreen");
    static inline const QString rechargePage = QStringLiteral("RechargeScreen");
    static inline const QString realNamePage = QStringLiteral("RealNameScreen");
    static inline const QString streamSetupPage = QStringLiteral("StreamSetupScreen");
    static inline const QString forgotPasswordPage = QStringLiteral("ForgotPasswordScreen");
    static inline const QString changePasswordPage = QStringLiteral("ChangePasswordScreen");
    static inline const QString compliancePage = QStringLiteral("ComplianceScreen");
    static inline const QString profileEditSheet = QStringLiteral("ProfileEditSheet");
    static inline const QString followingSheet = QStringLiteral("ProfileFollowingSheet");
    static inline const QString guildCreateSheet = QStringLiteral("GuildCreateSheet");
    static inline const QString giftPanelSheet = QStringLiteral("GiftPanel");
    static inline const QString rankSheet = QStringLiteral("RoomRankSheet");
    static inline const QString micPanelSheet = QStringLiteral("MicPanel");

    // The ways in, one per page or sheet, with the arguments its screen
    // reads. Each is done when the page or sheet has gone.

    // The live room page for a room {room}.
    QCoro::Task<> openLiveRoom(Room room);
    // Search {forHistory: false}, or the watch history {forHistory: true}.
    QCoro::Task<> openDiscover(bool forHistory);
    // The conversation with one user {peerId, peerName, peerAvatarUrl (null
    // when none)}.
    QCoro::Task<> openChatDetail(QString peerId, QString peerName, std::optional<QString> peerAvatarUrl);
    // The commerce centre on a tab {tab}: 0 earnings, 1 withdrawal, 2 guilds,
    // 3 the star-coin ledger.
    QCoro::Task<> openCommerce(int tab);
    QCoro::Task<> openRecharge();
    QCoro::Task<> openRealName();
    QCoro::Task<> openStreamSetup();
    QCoro::Task<> openCompliance();
    // The password reset {phone, when known}; yields the phone number whose
    // password was reset, none when the user left without.
    QCoro::Task<std::optional<QString>> openForgotPassword(std::optional<QString> phone);
    // The password change; true once the change went through.
    QCoro::Task<bool> openChangePassword();
    // The profile's edit sheet {nickname, bio, avatarUrl, avatars}; yields what
    // the sheet hands back (invalid when dismissed).
    QCoro::Task<QVariant> openProfileEditSheet(QString nickname, QString bio, QString avatarUrl, QStringList avatars);
    // Who the profile's user follows {profile}: the sheet reads the list from
    // the profile screen.
    QCoro::Task<> openFollowingSheet(QObject* profile);
    // A new guild's name; yields what the sheet hands back (invalid when
    // dismissed).
    QCoro::Task<QVariant> openGuildCreateSheet();
    // The live room's gift panel {roomId, onSent: called after each gift sent}.
    QCoro::Task<> openGiftPanel(QString roomId, QObject* onSent);
    // The live room's contribution ranking {roomId}.
    QCoro::Task<> openRankSheet(QString roomId);
    // The live room's co-host seats {roomId, isHost, accessToken, userId}.
    QCoro::Task<> openMicPanel(QString roomId, bool isHost, QString accessToken, QString userId);

    // Opens a page on top by name; yields the page's result (invalid when the
    // user left by the back control). Screens use the ways in above.
    QCoro::Task<QVariant> openPage(QString page, QVariantMap args = {});
    // Opens a modal bottom sheet by name; yields its result (invalid when
    // dismissed).
    QCoro::Task<QVariant> openSheet(QString sheet, QVariantMap args = {});
    // Shows a dialog; yields the index of the pressed button, -1 when dismissed.
    QCoro::Task<int> showDialog(QString title, QString text, QStringList buttons);
    // Two-button dialog; true only when the confirming (second) button was pressed.
    QCoro::Task<bool> confirm(QString title, QString text, QString cancelLabel, QString confirmLabel);

    // Closes the page or sheet whose view holds `screen`, with a result.
    Q_INVOKABLE void closePage(QObject* screen, const QVariant& result = {});

    // The root window's answer to a request.
    Q_INVOKABLE void finish(int requestId, const QVariant& result = {});
    Q_INVOKABLE bool isPending(int requestId) const { return m_pending.contains(requestId); }
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void pageRequested(int requestId, const QString& page, const QVariantMap& args);
    void sheetRequested(int requestId, const QString& sheet, const QVariantMap& args);
    void dialogRequested(int requestId, const QString& title, const QString& text, const QStringList& buttons);
    void closeRequested(QObject* screen, const QVariant& result);

private:
    QCoro::Task<QVariant> await(int requestId);
    int m_nextId = 1;
    QHash<int, QPointer<NavigationRequest>> m_pending;
};
