#pragma once
// The "本场贡献榜" sheet: who sent the most gifts in the room's current show.
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class RoomRankSheet : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId READ roomId NOTIFY roomIdChanged)
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    // The entries; a row's roles are RankItem's properties.
    Q_PROPERTY(GadgetListModelBase* rows READ rowModel CONSTANT)
    // The signed-in user, to mark the own entry; follows sign-in and sign-out
    // without touching the rows.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY meChanged)
    Q_PROPERTY(QString myId READ myId NOTIFY meChanged)

public:
    explicit RoomRankSheet(QObject* parent = nullptr);

    // Takes the sheet's arguments {roomId} and loads.
    Q_INVOKABLE void open(const QVariantMap& args);
    void open(const QString& roomId);
    // The refresh button: loads again, keeping the old rows on view meanwhile.
    Q_INVOKABLE void _load();

    QString roomId() const { return m_roomId; }
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    bool empty() const { return m_items->isEmpty(); }
    const QList<RankItem>& items() const { return m_items->items(); }
    GadgetListModel<RankItem>* rows() const { return m_items; }
    GadgetListModelBase* rowModel() const { return m_items; }
    bool signedIn() const { return m_me.has_value(); }
    QString myId() const { return m_me.value_or(QString()); }

    Q_INVOKABLE static QString rankLabel(qint64 rank);
    // Whether an entry is the signed-in user's.
    bool isOwn(const RankItem& item) const { return m_me && item.userId == *m_me; }
    // The row's name; `own` when the entry is the signed-in user's.
    static QString displayName(const RankItem& item, bool own);
    // The same from a row's roles, for the delegate.
    Q_INVOKABLE static QString displayName(const QString& nickname, bool hasNickname, bool own);
    static QString avatarName(const RankItem& item) { return item.nickname.value_or(QStringLiteral("用")); }
    Q_INVOKABLE static QString avatarName(const QString& nickname, bool hasNickname)
    {
        return hasNickname ? nickname : QStringLiteral("用");
    }

signals:
    void roomIdChanged();
    void meChanged();

private:
    enum Load { Rank };
    QCoro::Task<> _loadTask();
    void readMe();

    QString m_roomId;
    GadgetListModel<RankItem>* m_items;
    LoadState* m_load;
    std::optional<QString> m_me;
    bool m_opened = false;
};
