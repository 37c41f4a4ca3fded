#pragma once
// The two short history lists kept on this machine (not tied to an account):
// rooms recently opened and words recently searched.
#include "json.h"
#include "models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PreferencesStore;

struct WatchedRoom {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(QString hostNickname READ hostNicknameText CONSTANT)
    Q_PROPERTY(QString coverUrl READ coverUrlText CONSTANT)
    Q_PROPERTY(QDateTime watchedAt MEMBER watchedAt CONSTANT)
public:
    QString id;
    QString title = QStringLiteral("直播间");
    QString category = QStringLiteral("综合");
    std::optional<QString> hostNickname;
    std::optional<QString> coverUrl;
    QDateTime watchedAt;

    QString hostNicknameText() const { return hostNickname.value_or(QString()); }
    QString coverUrlText() const { return coverUrl.value_or(QString()); }

    static WatchedRoom fromJson(const Json& json);
    Json toJson() const;
};

// All operations work on the app context's preferences store (or the one
// given); without a store they read empty lists and write nothing.
class LocalStore {
public:
    static inline const QString watchKey = QStringLiteral("discover_watch_history");
    static inline const QString searchKey = QStringLiteral("discover_search_history");
    static constexpr int maxWatch = 20;
    static constexpr int maxSearch = 10;

    static void addWatch(const Room& room, PreferencesStore* store = nullptr);
    static QList<WatchedRoom> watchHistory(PreferencesStore* store = nullptr);
    static void clearWatch(PreferencesStore* store = nullptr);
    static void addSearch(const QString& word, PreferencesStore* store = nullptr);
    static QStringList searchHistory(PreferencesStore* store = nullptr);
    static void clearSearch(PreferencesStore* store = nullptr);
};
