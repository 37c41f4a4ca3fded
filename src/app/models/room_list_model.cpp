/*
 * Serves a flat list of rooms to Qt views, with roles for the single fields and one for the whole
 * record. setRooms() swaps the list inside a model reset, after which views ask rowCount() and
 * data() again.
 */
#include "room_list_model.h"

int RoomListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for a room's children, and a flat list has none.
    return parent.isValid() ? 0 : int(m_rooms.size());
}

QVariant RoomListModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid, out-of-range and other models' indexes, so the at() below stays within
    // the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Room& room = m_rooms.at(index.row());
    switch (role) {
    case RoomRole:
        return QVariant::fromValue(room);
    case Qt::DisplayRole:
    case TitleRole:
        return room.title;
    case IdRole:
        return room.id;
    case CoverUrlRole:
        return room.coverUrlText();
    case CategoryRole:
        return room.category;
    case StatusRole:
        return room.status;
    case ViewerCountRole:
        return room.viewerCount;
    case HostNicknameRole:
        return room.hostNicknameText();
    case HostAvatarUrlRole:
        return room.hostAvatarUrlText();
    case IsLiveRole:
        return room.isLive();
    default:
        return {};
    }
}

QHash<int, QByteArray> RoomListModel::roleNames() const
{
    return {
        { RoomRole, "room" },
        { IdRole, "roomId" },
        { TitleRole, "title" },
        { CoverUrlRole, "coverUrl" },
        { CategoryRole, "category" },
        { StatusRole, "status" },
        { ViewerCountRole, "viewerCount" },
        { HostNicknameRole, "hostNickname" },
        { HostAvatarUrlRole, "hostAvatarUrl" },
        { IsLiveRole, "isLive" },
    };
}

void RoomListModel::setRooms(QList<Room> rooms)
{
    // Compared before the move, which replaces the old size. Going from 20 rooms to 20 others
    // resets the model without countChanged.
    const bool sizeChanged = rooms.size() != m_rooms.size();
    beginResetModel();
    m_rooms = std::move(rooms);
    endResetModel();
    if (sizeChanged)
        emit countChanged();
}
