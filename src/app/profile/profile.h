#pragma once
// The "我的" tab: who the signed-in user is, their statistics and wallet, the
// shortcuts to the other areas, the settings, the profile edit and sign-out.
#include "gadget_list_model.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Navigator;

// One entry of the shortcut grid.
struct ProfileFeature {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString color MEMBER color CONSTANT)
    // False while the screen it opens is not part of this build yet.
    Q_PROPERTY(bool available MEMBER available CONSTANT)
public:
    QString key;
    QString icon;
    QString label;
    QString color;
    bool available = true;
    bool operator==(const ProfileFeature&) const = default;
};

class ProfileScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY userChanged)
    Q_PROPERTY(QString shortId READ shortId NOTIFY userChanged)
    Q_PROPERTY(QString roleLabel READ roleLabel NOTIFY userChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY userChanged)
    Q_PROPERTY(QString walletLine READ walletLine NOTIFY userChanged)
    Q_PROPERTY(qint64 followerCount READ followerCount NOTIFY statsChanged)
    Q_PROPERTY(qint64 followingCount READ followingCount NOTIFY statsChanged)
    Q_PROPERTY(QString contributionText READ contributionText NOTIFY statsChanged)
    // The followed hosts; a row's roles are FollowingUser's properties.
    Q_PROPERTY(GadgetListModelBase* following READ followingModel CONSTANT)
    // The shortcut grid; a cell's roles are ProfileFeature's properties.
    Q_PROPERTY(GadgetListModelBase* features READ featureModel CONSTANT)

public:
    explicit ProfileScreen(QObject* parent = nullptr);
    ~ProfileScreen() override;

    static QString comingSoonText() { return QStringLiteral("该功能即将上线"); }
    static QString passwordChangedText() { return QStringLiteral("密码已更新，其它设备已退出登录"); }

    // The rules of what is shown, from the user record alone.
    static QString roleLabelFor(bool admin, bool streamer, bool verified);
    static QString shortIdOf(const QString& id);
    static QString contributionOf(qint64 rankStarCoins);
    static QString walletLineOf(qint64 starCoins, qint64 withdrawableCents);
    // The grid for a user of this kind; `available` tells whether a page exists.
    static QList<ProfileFeature> featuresFor(
        bool streamer, bool admin, const std::function<bool(const QString&)>& available);

    bool signedIn() const;
    QString nickname() const;
    QString avatarUrl() const;
    QString bio() const;
    QString shortId() const;
    QString roleLabel() const;
    QString balanceText() const;
    QString walletLine() const;
    qint64 followerCount() const { return m_followers; }
    qint64 followingCount() const { return m_followingCount; }
    qint64 rankStarCoins() const { return m_rankStarCoins; }
    QString contributionText() const { return contributionOf(m_rankStarCoins); }
    GadgetListModel<FollowingUser>* following() const { return m_following; }
    GadgetListModelBase* followingModel() const { return m_following; }
    GadgetListModel<ProfileFeature>* features() const { return m_features; }
    GadgetListModelBase* featureModel() const { return m_features; }

    // The loads and flows, awaitable for tests.
    QCoro::Task<> _loadStats();
    QCoro::Task<> _editProfile();
    // Opens the page named `page` by `open`, or tells it is not there yet.
    QCoro::Task<> _openPage(QString page, std::function<QCoro::Task<>(Navigator&)> open, bool refreshAfter);
    QCoro::Task<> _changePassword();

    // From the view.
    Q_INVOKABLE void editProfile() { _editProfile(); }
    // A shortcut cell or a settings row, by key.
    Q_INVOKABLE void activate(const QString& key);
    Q_INVOKABLE void logout();
    // Whether the page a settings row opens exists in this build.
    Q_INVOKABLE bool pageAvailable(const QString& page) const;

signals:
    // Asks the home shell to show another tab.
    void switchTab(int index);
    void userChanged();
    void statsChanged();

protected:
    QCoro::Task<> refreshLoad() override { return _refreshAll(); }

private:
    mutable QHash<QString, bool> m_pagesAvailable;
    enum Load { StatsLoad };
    void onAuthChanged();
    QCoro::Task<> _showAbout();
    // The user record, then the statistics: what a pull reloads.
    QCoro::Task<> _refreshAll();

    GadgetListModel<FollowingUser>* m_following;
    GadgetListModel<ProfileFeature>* m_features;
    qint64 m_followers = 0;
    qint64 m_followingCount = 0;
    qint64 m_rankStarCoins = 0;
};
