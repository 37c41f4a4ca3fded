#include "room_rank_sheet.h"

#include "app_context.h"
#include "auth_state.h"
#include "rooms_api.h"
#include <QVariantMap>

RoomRankSheet::RoomRankSheet(QObject* parent)
    : ScreenBase(parent), m_items(new GadgetListModel<RankItem>(this)), m_load(new LoadState(this))
{
    // The own entry is marked by who is signed in at every render; a balance
    // refresh changes the user record but not who it is, and touches nothing.
    readMe();
    if (auto* ctx = AppContext::instance(); ctx && ctx->auth())
        QObject::connect(ctx->auth(), &AuthState::changed, this, &RoomRankSheet::readMe);
}

void RoomRankSheet::readMe()
{
    std::optional<QString> me;
    if (auto* ctx = AppContext::instance(); ctx && ctx->auth() && ctx->auth()->user())
        me = ctx->auth()->user()->id;
    if (me == m_me)
        return;
    m_me = std::move(me);
    emit meChanged();
}

void RoomRankSheet::open(const QVariantMap& args)
{
    open(args.value(QStringLiteral("roomId")).toString());
}

void RoomRankSheet::open(const QString& roomId)
{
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
    auto items = co_await m_guard.call(rooms::rank(AppContext::instance()->api(), m_roomId), m_guard.begin(Rank));
    if (!items)
        co_return;
    if (items->ok())
        m_items->setItems(std::move(items->value()));
    // Silent on failure: the previous entries stay, or the empty text shows.
    m_load->settle(m_items->count());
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
    return displayName(item.nickname.value_or(QString()), item.nickname.has_value(), own);
}

QString RoomRankSheet::displayName(const QString& nickname, bool hasNickname, bool own)
{
    if (own)
        return (hasNickname ? nickname : QStringLiteral("我")) + QStringLiteral("（我）");
    return hasNickname ? nickname : QStringLiteral("匿名用户");
}
