import QtQuick
import QtQuick.Controls
import Corvane

// The "首页" tab: header, sort and category chips, and the grid of live rooms,
// all in one column that scrolls together and can be pulled down to refresh.
Item {
    id: view
    objectName: "homeFeedView"
    property QtObject screen: feed
    // The shell's onRefreshUnread.
    signal refreshUnread()

    readonly property int margin: 16

    HomeFeed {
        id: feed
        onRefreshUnread: view.refreshUnread()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // Focused tiles scroll clear of the bottom bar that floats over the feed.
    PullToRefresh {
        id: pull
        flickable: scroller
        refreshing: feed.refreshing
        revealTopMargin: 8
        revealBottomMargin: 100
        onTriggered: feed.pullToRefresh()
    }

    Flickable {
        id: scroller
        objectName: "feedScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroller.width

            Item { width: 1; height: 18 }

            // Header: logo tile, title, search.
            Item {
                x: view.margin
                width: parent.width - 2 * view.margin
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
                            name: "auto_awesome"
                            size: 22
                            color: "white"
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        AppText {
                            text: "Velmora文化"
                            color: AppTheme.textPrimary
                            font.pixelSize: 20
                            font.weight: Font.ExtraBold
                        }
                        AppText {
                            text: "发现此刻的精彩"
                            role: AppText.BodySmall
                        }
                    }
                }

                RoundIconButton {
                    objectName: "searchButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "search"
                    diameter: 42
                    tooltip: "搜索"
                    onClicked: feed.openSearch()
                }
            }

            Item { width: 1; height: 20 }

            // Sort row.
            Item {
                x: view.margin
                width: parent.width - 2 * view.margin
                height: 32

                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "为你推荐"
                    role: AppText.TitleLarge
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SortChip { label: "最热"; key: "hot" }
                    SortChip { label: "最新"; key: "new" }
                }
            }

            Item { width: 1; height: 12 }

            // Category row: "全部", then one chip per category with a text name.
            ListView {
                objectName: "categoryRow"
                width: parent.width
                height: 34
                orientation: ListView.Horizontal
                spacing: 8
                leftMargin: view.margin
                rightMargin: view.margin
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: [{ name: "", label: "全部", all: true }].concat(feed.categoryChips)
                delegate: CategoryChip {
                    required property var modelData
                    required property int index
                    objectName: "categoryChip" + index
                    label: modelData.label
                    selected: modelData.all === true ? !feed.categorySelected
                                                     : feed.categorySelected && feed.category === modelData.name
                    onTapped: modelData.all === true ? feed.selectAllCategories() : feed.selectCategory(modelData.name)
                }
            }

            Item { width: 1; height: 22 }

            SectionTitle {
                objectName: "sectionTitle"
                x: view.margin
                width: parent.width - 2 * view.margin
                title: "正在直播"
                icon: "live_tv"
                subtitle: feed.subtitle
                actionText: "刷新"
                onActionTriggered: feed.reload()
            }

            Item { width: 1; height: 14 }

            // Room area: the skeleton while loading (even over known rooms),
            // else the empty state or the grid. Heights follow the feed, not
            // `visible`, which also falls while the tab is hidden and would
            // shrink the column and lose the scroll position.
            StatusView {
                objectName: "roomStatus"
                x: view.margin
                width: parent.width - 2 * view.margin
                height: implicitHeight
                load: feed.load
                skeleton: Item {
                    objectName: "roomSkeleton"
                    implicitHeight: 420
                    clip: true
                    RoomGridSkeleton {
                        width: parent.width
                        columns: 2
                    }
                }
                emptyIcon: "live_tv"
                emptyTitle: "暂时没有直播"
                emptyText: "换个分类看看，或者点中间的按钮自己开播"
                emptyActionLabel: "刷新"
                onEmptyAction: feed.reload()
            }

            Grid {
                id: roomGrid
                objectName: "roomGrid"
                visible: showRooms
                x: view.margin
                width: parent.width - 2 * view.margin
                height: showRooms ? implicitHeight : 0
                columns: feed.columnsFor(width)
                columnSpacing: 12
                rowSpacing: 14
                readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns
                readonly property bool showRooms: feed.load.ready

                // Keyboard: the arrow keys move between tiles, row by row.
                function focusTile(i) {
                    if (i < 0 || i >= tiles.count)
                        return
                    const tile = tiles.itemAt(i)
                    tile.forceActiveFocus(Qt.TabFocusReason)
                    pull.reveal(tile)
                }

                Repeater {
                    id: tiles
                    model: feed.rooms
                    delegate: RoomCard {
                        required property int index
                        required roomId
                        required title
                        required coverUrl
                        required category
                        required status
                        required viewerCount
                        required hostNickname
                        required hostAvatarUrl
                        objectName: "roomTile" + index
                        width: roomGrid.tileWidth
                        height: roomGrid.tileWidth / 0.84
                        onClicked: feed.openRoom(index)
                        onActiveFocusChanged: if (activeFocus) pull.reveal(this)
                        Keys.onLeftPressed: roomGrid.focusTile(index - 1)
                        Keys.onRightPressed: roomGrid.focusTile(index + 1)
                        Keys.onUpPressed: roomGrid.focusTile(index - roomGrid.columns)
                        Keys.onDownPressed: roomGrid.focusTile(index + roomGrid.columns)
                    }
                }
            }

            // Room for the last tiles to scroll clear of the bar and the go-live button.
            Item { width: 1; height: 100 }
        }
    }

    component SortChip: Rectangle {
        id: chip
        required property string label
        required property string key
        readonly property bool selected: feed.sort === key
        objectName: "sortChip_" + key
        width: chipText.implicitWidth + 28
        height: 30
        radius: 15
        color: selected ? AppTheme.accent : AppTheme.softFill
        Accessible.role: Accessible.Button
        Accessible.name: label

        AppText {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.selected ? "white" : AppTheme.textSecondary
            font.pixelSize: AppTheme.chipLabelSize
            font.weight: AppTheme.chipLabelWeight
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: feed.setSort(chip.key)
        }
    }

    component CategoryChip: Rectangle {
        id: cat
        property string label
        property bool selected: false
        signal tapped()
        width: catText.implicitWidth + 28
        height: 34
        radius: 17
        color: selected ? AppTheme.accent : "white"
        border.color: selected ? AppTheme.accent : AppTheme.hairline
        border.width: 1
        Accessible.role: Accessible.Button
        Accessible.name: label

        AppText {
            id: catText
            anchors.centerIn: parent
            text: cat.label
            color: cat.selected ? "white" : AppTheme.textPrimary
            font.pixelSize: AppTheme.chipLabelSize
            font.weight: AppTheme.chipLabelWeight
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: cat.tapped()
        }
    }
}
