#pragma once
// The "本场贡献榜" sheet: who sent the most gifts in the room's current show.
#include "models.h"
#include "screen_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RoomRankSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId READ roomId NOTIFY roomIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
    // One map per entry: rank, rankLabel, name, own, avatarUrl, avatarName, starCoins.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit RoomRankSheet(QObject* parent = nullptr);

    // Takes the sheet's arguments {roomId} and loads.
    Q_INVOKABLE void open(const QVariantMap& args);
    void open(const QString& roomId);
    // The refresh button: loads again, keeping the old rows on view meanwhile.
    Q_INVOKABLE void _load();

    QString roomId() const { return m_roomId; }
    bool loading() const { return m_loading; }
    bool empty() const { return m_items.isEmpty(); }
    const QList<RankItem>& items() const { return m_items; }
    QVariantList rows() const;

    static QString rankLabel(qint64 rank);
    // The row's name; `own` when the entry is the signed-in user's.
    static QString displayName(const RankItem& item, bool own);
    static QString avatarName(const RankItem& item) { return item.nickname.value_or(QStringLiteral("用")); }

signals:
    void roomIdChanged();
    void loadingChanged();
    void rowsChanged();

private:
    enum Load { Rank };
    QCoro::Task<> _loadTask();

    QString m_roomId;
    QList<RankItem> m_items;
    bool m_loading = true;
    bool m_opened = false;
    ScreenGuard m_guard;
};
