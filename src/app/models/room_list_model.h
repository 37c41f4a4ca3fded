/*
 * Declares a list model whose contents change only through setRooms(), offering a count and
 * whole-record access beside the per-field roles.
 */
#pragma once
// A list of rooms for the room grids, replaced as a whole after each load.
#include "models.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class RoomListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens that list rooms")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        // Starts above Qt::UserRole to stay clear of Qt's built-in roles such as DisplayRole.
        RoomRole = Qt::UserRole + 1, // the whole Room record (a gadget)
        IdRole,
        TitleRole,
        CoverUrlRole,
        CategoryRole,
        StatusRole,
        ViewerCountRole,
        HostNicknameRole,
        HostAvatarUrlRole,
        IsLiveRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rooms.size()); }
    // The reference follows the next setRooms(); copy the list to keep the old rooms.
    const QList<Room>& rooms() const { return m_rooms; }
    // A row outside the list gives a default-constructed Room instead of an assertion.
    Q_INVOKABLE Room at(int row) const { return m_rooms.value(row); }
    void setRooms(QList<Room> rooms);

signals:
    void countChanged();

private:
    QList<Room> m_rooms;
};
