/*
 * Loads the contribution ranking of one room and turns it into rows for QML. open() fixes the room
 * and starts the first load, and _load() repeats it on demand. The entries stay as received in
 * m_items, and rows() builds its maps afresh at each read, so a change of sign-in needs only
 * rowsChanged and no new request.
 */
#include "room_rank_sheet.h"

#include "app_context.h"
#include "auth_state.h"
#include "rooms_api.h"
#include <QVariantMap>

RoomRankSheet::RoomRankSheet(QObject* parent) : QObject(parent)
{
    // The own entry is marked by who is signed in at every render.
    if (auto* ctx = AppContext::instance(); ctx && ctx->auth())
        QObject::connect(ctx->auth(), &AuthState::changed, this, &RoomRankSheet::rowsChanged);
}

void RoomRankSheet::open(const QVariantMap& args)
{
    open(args.value(QStringLiteral("roomId")).toString());
}

void RoomRankSheet::open(const QString& roomId)
{
    // A second open is ignored, even with another room id: one sheet object serves one room.
    if (m_opened)
        return;
    m_opened = true;
    m_roomId = roomId;
    emit roomIdChanged();
    _load();
}

void RoomRankSheet::_load()
{
    _loadTask();
}

QCoro::Task<> RoomRankSheet::_loadTask()
{
    // An empty result from the guard ends the coroutine before a member is touched, so rows and
    // loading flag stay as they were.
    auto items = co_await m_guard.call(rooms::rank(AppContext::instance()->api(), m_roomId), m_guard.begin(Rank));
    if (!items)
        co_return;
    // Silent on failure: the previous entries stay.
    if (items->ok()) {
        m_items = std::move(items->value());
        emit rowsChanged();
    }
    // The flag starts true and falls after the first answer, good or bad. It is not raised again,
    // so a refresh shows no loading state.
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
}

QString RoomRankSheet::rankLabel(qint64 rank)
{
    switch (rank) {
    case 1:
        return QStringLiteral("🥇");
    case 2:
        return QStringLiteral("🥈");
    case 3:
        return QStringLiteral("🥉");
    default:
        break;
    }
    // An entry without a usable rank gets a dash rather than a number that
    // would read as a place.
    return rank < 1 ? QStringLiteral("-") : QString::number(rank);
}

QString RoomRankSheet::displayName(const RankItem& item, bool own)
{
    // An own entry without a nickname reads 我（我）.
    if (own)
        return item.nickname.value_or(QStringLiteral("我")) + QStringLiteral("（我）");
    return item.nickname.value_or(QStringLiteral("匿名用户"));
}

QVariantList RoomRankSheet::rows() const
{
    std::optional<QString> me;
    if (auto* ctx = AppContext::instance(); ctx && ctx->auth() && ctx->auth()->user())
        me = ctx->auth()->user()->id;
    QVariantList out;
    out.reserve(m_items.size());
    for (const RankItem& item : m_items) {
        // When nobody is signed in no row is marked, not even an entry with an empty user id.
        const bool own = me.has_value() && item.userId == *me;
        QVariantMap row;
        row.insert(QStringLiteral("rank"), item.rank);
        row.insert(QStringLiteral("rankLabel"), rankLabel(item.rank));
        row.insert(QStringLiteral("name"), displayName(item, own));
        row.insert(QStringLiteral("own"), own);
        row.insert(QStringLiteral("avatarUrl"), item.avatarUrl.value_or(QString()));
        row.insert(QStringLiteral("avatarName"), avatarName(item));
        row.insert(QStringLiteral("starCoins"), item.starCoins);
        out.append(row);
    }
    return out;
}
