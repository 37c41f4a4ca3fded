import QtQuick
import QtQuick.Controls
import Corvane

// The "朋友" tab: the followed hosts, live ones as a grid and the others as
// rows, in one column that scrolls and can be pulled down to refresh.
Item {
    id: view
    objectName: "friendsView"
    property QtObject screen: friends

    readonly property int margin: 16
    readonly property real innerWidth: width - 2 * margin

    FriendsScreen {
        id: friends
    }
    // The shell makes every tab at once; this one loads when first on view.
    onVisibleChanged: if (visible) friends.showing()
    Component.onCompleted: if (visible) friends.showing()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // Focused cells scroll clear of the bottom bar. A load shows its own
    // spinner in the column.
    PullToRefresh {
        id: pull
        flickable: scroller
        refreshing: friends.refreshing && !friends.loading
        revealTopMargin: 8
        revealBottomMargin: 100
        onTriggered: friends.pullToRefresh()
    }

    Flickable {
        id: scroller
        objectName: "friendsScroller"
        anchors.fill: parent
        contentWidth: width
        // Never shorter than the view, so even a short list can be pulled.
        contentHeight: Math.max(column.height, height + 1)
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroller.width

            Item { width: 1; height: 18 }

            // Header: tile, title, and the way to discovery.
            Item {
                id: header
                x: view.margin
                width: view.innerWidth
                height: 48

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    GradientRect {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 12
                        colors: AppTheme.brandGradient
                        Icon {
                            anchors.centerIn: parent
                            name: "group"
                            size: 22
                            color: "white"
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        AppText {
                            text: "朋友"
                            role: AppText.HeadlineMedium
                        }
                        AppText {
                            text: "你关注的直播频道"
                            role: AppText.BodySmall
                        }
                    }
                }

                RoundIconButton {
                    objectName: "discoverButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "person_add"
                    diameter: 36
                    tooltip: "发现主播"
                    onClicked: friends.goDiscover()
                }
            }

            Item { width: 1; height: 20 }

            // Below the header: the spinner, the empty state or the sections.
            // Heights follow the load, not `visible`, which also falls while
            // the tab is hidden.
            readonly property real restHeight: Math.max(0, scroller.height - header.height - 38 - 100)

            StatusView {
                x: view.margin
                width: view.innerWidth
                height: friends.load.ready ? 0 : Math.max(column.restHeight, implicitHeight)
                load: friends.load
                emptyItem.objectName: "friendsEmpty"
                emptyIcon: "group"
                emptyTitle: "还没有关注的主播"
                emptyText: "去发现喜欢的主播，关注后开播就能在这里看到"
                emptyActionLabel: "去发现主播"
                onEmptyAction: friends.goDiscover()
            }

            Column {
                objectName: "liveSection"
                width: parent.width
                readonly property bool shown: friends.load.ready && friends.live.count > 0
                visible: shown
                height: shown ? implicitHeight : 0

                SectionTitle {
                    objectName: "liveTitle"
                    x: view.margin
                    width: view.innerWidth
                    title: "正在直播"
                    subtitle: friends.liveSubtitle
                    icon: "live_tv"
                }
                Item { width: 1; height: 14 }
                Grid {
                    id: liveGrid
                    objectName: "liveGrid"
                    x: view.margin
                    width: view.innerWidth
                    columns: friends.columnsFor(width)
                    columnSpacing: 12
                    rowSpacing: 14
                    readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

                    function focusCell(i) {
                        if (i >= 0 && i < cells.count)
                            cells.itemAt(i).forceActiveFocus(Qt.TabFocusReason)
                    }

                    Repeater {
                        id: cells
                        model: friends.live
                        delegate: LiveCell {}
                    }
                }
                Item { width: 1; height: 24 }
            }

            Column {
                objectName: "offlineSection"
                width: parent.width
                readonly property bool shown: friends.load.ready && friends.offline.count > 0
                visible: shown
                height: shown ? implicitHeight : 0

                SectionTitle {
                    objectName: "offlineTitle"
                    x: view.margin
                    width: view.innerWidth
                    title: "暂未开播"
                    subtitle: friends.offlineSubtitle
                    icon: "group"
                }
                Item { width: 1; height: 14 }
                Column {
                    x: view.margin
                    width: view.innerWidth
                    spacing: 10
                    Repeater {
                        model: friends.offline
                        delegate: OfflineRow {}
                    }
                }
            }

            // Clear of the home shell's bottom bar.
            Item { width: 1; height: 100 }
        }
    }

    // A live host: their room's tile when it was fetched, else an avatar card
    // that looks the room up on a tap.
    component LiveCell: Item {
        id: cell
        required property int index
        required property string nickname
        required property string avatarUrl
        required property string caption
        required property bool hasRoom
        required property string roomId
        required property string title
        required property string coverUrl
        required property string category
        required property string status
        required property real viewerCount
        required property string hostNickname
        required property string hostAvatarUrl
        objectName: "liveCell" + index
        width: liveGrid.tileWidth
        height: liveGrid.tileWidth / 0.84
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: hasRoom ? title : nickname
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                friends.openLive(index)
                event.accepted = true
            }
        }
        Keys.onLeftPressed: liveGrid.focusCell(index - 1)
        Keys.onRightPressed: liveGrid.focusCell(index + 1)
        Keys.onUpPressed: liveGrid.focusCell(index - liveGrid.columns)
        Keys.onDownPressed: liveGrid.focusCell(index + liveGrid.columns)
        onActiveFocusChanged: if (activeFocus) pull.reveal(this)

        RoomCard {
            objectName: "roomTile"
            anchors.fill: parent
            visible: cell.hasRoom
            // The cell takes the keyboard; the tile only draws and takes taps.
            activeFocusOnTab: false
            roomId: cell.roomId
            title: cell.title
            coverUrl: cell.coverUrl
            category: cell.category
            status: cell.status
            viewerCount: cell.viewerCount
            hostNickname: cell.hostNickname
            hostAvatarUrl: cell.hostAvatarUrl
            onClicked: friends.openLive(cell.index)
        }

        SoftCard {
            objectName: "avatarCard"
            anchors.fill: parent
            visible: !cell.hasRoom
            actionable: true
            onClicked: friends.openLive(cell.index)

            Item {
                Column {
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 10

                    AppAvatar {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 46
                        online: true
                        imageUrl: cell.avatarUrl
                        name: cell.nickname
                    }
                    AppText {
                        objectName: "cellNickname"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.nickname
                        role: AppText.TitleMedium
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    AppText {
                        objectName: "cellCaption"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.caption
                        role: AppText.BodySmall
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }
        }

        FocusRing {
            shown: cell.activeFocus
            radius: 21
        }
    }

    // A host not live now: avatar, nickname over "暂未开播", and "离线".
    component OfflineRow: SoftCard {
        id: row
        required property int index
        required property string nickname
        required property string avatarUrl
        objectName: "offlineRow" + index
        width: parent.width
        height: 72
        padding: 13

        Item {
            AppAvatar {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                size: 46
                imageUrl: row.avatarUrl
                name: row.nickname
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: tag.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                AppText {
                    objectName: "offlineNickname"
                    width: parent.width
                    text: row.nickname
                    role: AppText.TitleMedium
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                AppText {
                    text: "暂未开播"
                    role: AppText.BodySmall
                }
            }
            PillTag {
                id: tag
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "离线"
                color: AppTheme.textSecondary
            }
        }
    }
}
