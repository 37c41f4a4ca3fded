#pragma once
// The service's state: the database plus the shared rules for reading and
// writing it, and the wire shapes of its records.
#include "database.h"
#include "http_call.h"
#include "real_name_vault.h"
#include "service_config.h"

#include <QDateTime>
#include <functional>

namespace localsvc {

class Store {
public:
    explicit Store(const ServiceConfig& config);

    Database& db() { return m_db; }
    const ServiceConfig& config() const { return m_config; }
    const RealNameVault& vault() const { return m_vault; }

    // Opens the database under the data folder (seeding it on first start)
    // and the real-name key (creating it on first start).
    void open();

    // The address clients reach this service at (for play addresses).
    void setPublicBase(const QString& base) { m_publicBase = base; }

    // Live connections in a room, as counted by the realtime hub.
    void setAudienceCounter(std::function<int(qint64)> counter) { m_audience = std::move(counter); }

    static QString timestamp(const QDateTime& when = QDateTime::currentDateTimeUtc());

    // Sessions.
    QString createSession(qint64 userId);
    std::optional<qint64> userForToken(const QString& token);
    void dropSession(const QString& token);
    void dropAllSessions(qint64 userId);

    // Records.
    std::optional<Row> userRow(qint64 id);
    Row requireUser(qint64 id); // 404 "用户不存在"
    Json selfUserJson(const Row& user);
    Json selfUserJson(qint64 id) { return selfUserJson(requireUser(id)); }
    static Json userRef(const Row& user); // {id, nickname, avatarUrl}
    // What anyone may see of a user: no contact details, money or real-name data.
    Json publicUserJson(const Row& user);
    qint64 followerCount(qint64 userId);
    qint64 followingCount(qint64 userId);

    // One line of a ranking from a row with sender_id, nickname, avatar_url,
    // rank_visible, coins and cents. A user who keeps their spending private
    // appears without id, name or picture.
    static Json rankEntry(int rank, const Row& row);

    // Rooms, read with their host's name and picture.
    static QString roomSelect();
    std::optional<Row> roomRow(qint64 id);
    Json roomJson(const Row& room);
    int viewerCount(const Row& room);
    QString playName(const Row& room) const;

    // Adds a line to a room's chat history; yields its id and time.
    qint64 storeChatLine(qint64 roomId, std::optional<qint64> userId, const QString& nickname, const QString& kind,
        const QString& content, const QString& giftName = {}, int giftCount = 0, const QString& createdAt = {});

    void notify(qint64 userId, const QString& kind, const QString& title, const QString& body,
        std::optional<qint64> roomId = std::nullopt, std::optional<qint64> actorId = std::nullopt,
        const QString& createdAt = {});

    static Json textOrNull(const QVariant& value);
    static QString idText(const QVariant& value) { return QString::number(value.toLongLong()); }

private:
    const ServiceConfig& m_config;
    Database m_db;
    RealNameVault m_vault;
    std::function<int(qint64)> m_audience;
    QString m_publicBase;
};

} // namespace localsvc
