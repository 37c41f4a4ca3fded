import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Corvane

// The "首页" tab: header, sort and category chips, and the grid of live rooms,
// all in one column that scrolls together and can be pulled down to refresh.
Item {
    id: view
    objectName: "homeFeedView"
    property QtObject screen: feed
    // The shell's onRefreshUnread.
    signal refreshUnread()

    readonly property color accent: "#FF4D6A"
    readonly property color primaryText: "#1B2035"
    readonly property color secondaryText: "#848DA3"
    readonly property color hintText: "#B4BBCB"
    readonly property color softFill: "#F1F4FA"
    readonly property color hairline: "#E9EDF5"
    readonly property int margin: 16
    readonly property real pullThreshold: 64

    HomeFeed {
        id: feed
        onRefreshUnread: view.refreshUnread()
    }

    Rectangle {
        anchors.fill: parent
        color: "#F6F8FC"
    }

    BusyIndicator {
        objectName: "pullSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: 28
        height: 28
        z: 2
        running: feed.refreshing
        visible: running
    }

    Flickable {
        id: scroller
        objectName: "feedScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        // Always draggable, so that even a short list can be pulled down.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -view.pullThreshold) feed.pullToRefresh()
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroller.width
            spacing: 0

            Item { width: 1; height: 18 }

            // 1. Header
            Item {
                x: view.margin
                width: parent.width - 2 * view.margin
                height: 48
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    GradientBox {
                        width: 40
                        height: 40
                        radius: 12
                        bottomRadius: 12
                        colors: ["#FF9A8B", "#FF5E8A"]
                        Text {
                            anchors.centerIn: parent
                            font.family: "Material Icons"
                            font.pixelSize: 22
                            text: "auto_awesome"
                            color: "white"
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: "Velmora文化"
                            color: view.primaryText
                            font.pixelSize: 20
                            font.weight: Font.ExtraBold
                        }
                        Text {
                            text: "发现此刻的精彩"
                            color: view.secondaryText
                            font.pixelSize: 12
                        }
                    }
                }
                Rectangle {
                    id: searchButton
                    objectName: "searchButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 42
                    height: 42
                    radius: 21
                    color: "white"
                    border.color: view.hairline
                    border.width: 0.8
                    layer.enabled: true
                    layer.effect: Effects.DropShadow {
                        radius: 18
                        samples: 37
                        verticalOffset: 6
                        color: Qt.rgba(0.106, 0.125, 0.208, 0.05)
                        transparentBorder: true
                    }
                    Text {
                        anchors.centerIn: parent
                        font.family: "Material Icons"
                        font.pixelSize: 20
                        text: "search"
                        color: view.primaryText
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: feed.openSearch()
                    }
                }
            }

            Item { width: 1; height: 18 }

            // 2. Sort row
            Item {
                x: view.margin
                width: parent.width - 2 * view.margin
                height: 32
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "为你推荐"
                    color: view.primaryText
                    font.pixelSize: 18
                    font.bold: true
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

            // 3. Category row
            ListView {
                id: categoryRow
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
                    label: modelData.label
                    selected: modelData.all === true ? !feed.categorySelected
                                                     : feed.categorySelected && feed.category === modelData.name
                    onTapped: modelData.all === true ? feed.selectAllCategories() : feed.selectCategory(modelData.name)
                }
            }

            Item { width: 1; height: 22 }

            // 4. Section title
            Item {
                x: view.margin
                width: parent.width - 2 * view.margin
                height: 36
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        radius: 8
                        color: "#FFEFF2"
                        Text {
                            anchors.centerIn: parent
                            font.family: "Material Icons"
                            font.pixelSize: 16
                            text: "live_tv"
                            color: view.accent
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: "正在直播"
                            color: view.primaryText
                            font.pixelSize: 17
                            font.weight: Font.ExtraBold
                        }
                        Text {
                            objectName: "sectionSubtitle"
                            text: feed.subtitle
                            color: view.secondaryText
                            font.pixelSize: 11
                        }
                    }
                }
                Row {
                    objectName: "sectionAction"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "刷新"
                        color: view.secondaryText
                        font.pixelSize: 12
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: "Material Icons"
                        font.pixelSize: 16
                        text: "chevron_right"
                        color: view.secondaryText
                    }
                    TapHandler { onTapped: feed.reload() }
                }
            }

            Item { width: 1; height: 14 }

            // 5. Room area: the skeleton while loading, else the empty state or the grid.
            Item {
                objectName: "roomSkeleton"
                visible: feed.loading
                x: view.margin
                width: parent.width - 2 * view.margin
                height: visible ? 420 : 0
                clip: true
                Grid {
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 16
                    readonly property real tileWidth: (parent.width - columnSpacing) / 2
                    Repeater {
                        model: 6
                        Column {
                            width: parent.tileWidth
                            spacing: 8
                            Rectangle {
                                width: parent.width
                                height: parent.width / 0.82 - 40
                                radius: 18
                                color: view.softFill
                            }
                            Rectangle { width: 130; height: 13; radius: 6; color: view.softFill }
                            Rectangle { width: 80; height: 11; radius: 6; color: view.softFill }
                        }
                    }
                }
            }

            Item {
                objectName: "emptyState"
                visible: feed.showEmpty
                width: parent.width
                height: visible ? emptyColumn.height + 60 : 0
                Column {
                    id: emptyColumn
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 320)
                    spacing: 10
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 76
                        height: 76
                        radius: 38
                        color: view.softFill
                        Text {
                            anchors.centerIn: parent
                            font.family: "Material Icons"
                            font.pixelSize: 34
                            text: "live_tv"
                            color: view.hintText
                        }
                    }
                    Item { width: 1; height: 4 }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "暂时没有直播"
                        color: view.primaryText
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: "换个分类看看，或者点中间的按钮自己开播"
                        color: view.secondaryText
                        font.pixelSize: 12
                    }
                    Item { width: 1; height: 4 }
                    Rectangle {
                        objectName: "emptyRefresh"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 96
                        height: 40
                        radius: 14
                        color: "transparent"
                        border.color: view.accent
                        border.width: 1.4
                        Text {
                            anchors.centerIn: parent
                            text: "刷新"
                            color: view.accent
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: feed.reload()
                        }
                    }
                }
            }

            Grid {
                id: roomGrid
                objectName: "roomGrid"
                visible: !feed.loading && !feed.showEmpty
                x: view.margin
                width: parent.width - 2 * view.margin
                height: visible ? implicitHeight : 0
                columns: feed.columnsFor(width)
                columnSpacing: 12
                rowSpacing: 14
                readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns
                Repeater {
                    model: feed.rooms
                    delegate: RoomTile {
                        required property int index
                        required property var room
                        width: roomGrid.tileWidth
                        height: roomGrid.tileWidth / 0.84
                        roomRecord: room
                        onTapped: feed.openRoom(index)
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
        color: selected ? view.accent : view.softFill
        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.selected ? "white" : view.secondaryText
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        MouseArea {
            anchors.fill: parent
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
        color: selected ? view.accent : "white"
        border.color: selected ? view.accent : view.hairline
        border.width: 1
        Text {
            id: catText
            anchors.centerIn: parent
            text: cat.label
            color: cat.selected ? "white" : view.primaryText
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        MouseArea {
            anchors.fill: parent
            onClicked: cat.tapped()
        }
    }

    // A room tile: cover with its badges, then title and host.
    component RoomTile: Item {
        id: tile
        property var roomRecord
        signal tapped()
        readonly property real coverHeight: height - 62
        readonly property var palette: view.coverPalette(roomRecord.id)

        Rectangle {
            id: card
            anchors.fill: parent
            radius: 18
            color: "white"
            border.color: view.hairline
            border.width: 0.8
            layer.enabled: true
            layer.effect: Effects.DropShadow {
                radius: 18
                samples: 37
                verticalOffset: 6
                color: Qt.rgba(0.106, 0.125, 0.208, 0.05)
                transparentBorder: true
            }
        }

        Item {
            id: cover
            width: parent.width
            height: tile.coverHeight
            GradientBox {
                id: coverBase
                anchors.fill: parent
                radius: 18
                colors: tile.palette
            }
            Image {
                id: coverImage
                anchors.fill: parent
                visible: false
                source: view.assetUrl(tile.roomRecord.coverUrl)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            // The picture cut to the cover's rounded top; nothing over the gradient when it fails.
            Effects.OpacityMask {
                anchors.fill: parent
                visible: tile.roomRecord.coverUrl !== "" && coverImage.status === Image.Ready
                source: coverImage
                maskSource: coverBase
            }
            Item {
                anchors.fill: parent
                visible: tile.roomRecord.coverUrl === ""
                Rectangle {
                    width: 110; height: 110; radius: 55
                    x: parent.width - 110 + 30; y: -30
                    color: Qt.rgba(1, 1, 1, 0.16)
                }
                Rectangle {
                    width: 90; height: 90; radius: 45
                    x: -20; y: parent.height - 90 + 35
                    color: Qt.rgba(1, 1, 1, 0.10)
                }
                Text {
                    anchors.centerIn: parent
                    font.family: "Material Icons"
                    font.pixelSize: 40
                    text: "tv"
                    color: Qt.rgba(1, 1, 1, 0.72)
                }
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: "#33000000" }
                }
            }
            // Top-left: live or not.
            Rectangle {
                visible: tile.roomRecord.isLive
                x: 9; y: 9
                width: liveRow.implicitWidth + 14
                height: 18
                radius: 8
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#FF7A6B" }
                    GradientStop { position: 1; color: "#FF3D6E" }
                }
                Row {
                    id: liveRow
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 5; height: 5; radius: 2.5; color: "white" }
                    Text {
                        text: "LIVE"
                        color: "white"
                        font.pixelSize: 9
                        font.weight: Font.ExtraBold
                        font.letterSpacing: 0.8
                    }
                }
            }
            Pill {
                visible: !tile.roomRecord.isLive
                x: 9; y: 9
                label: "未开播"
            }
            // Bottom-right: viewers.
            Pill {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 9
                icon: "visibility"
                label: view.formatCount(tile.roomRecord.viewerCount)
            }
            // Bottom-left: category.
            Rectangle {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 9
                width: catLabel.implicitWidth + 12
                height: 18
                radius: 7
                color: Qt.rgba(1, 1, 1, 0.9)
                Text {
                    id: catLabel
                    anchors.centerIn: parent
                    text: tile.roomRecord.category
                    color: view.primaryText
                    font.pixelSize: 10
                    font.bold: true
                }
            }
        }

        Column {
            anchors.top: cover.bottom
            anchors.topMargin: 9
            x: 10
            width: parent.width - 20
            spacing: 7
            Text {
                width: parent.width
                text: tile.roomRecord.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: view.primaryText
                font.pixelSize: 14
                font.bold: true
            }
            Item {
                width: parent.width
                height: 20
                Rectangle {
                    id: avatar
                    width: 20; height: 20; radius: 10
                    readonly property string name: tile.roomRecord.hostNickname !== "" ? tile.roomRecord.hostNickname : "星"
                    readonly property var palette: view.coverPalette(name)
                    gradient: Gradient {
                        GradientStop { position: 0; color: avatar.palette[0] }
                        GradientStop { position: 1; color: avatar.palette[2] }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: avatar.name.trim().length > 0 ? avatar.name.trim()[0] : "?"
                        color: "white"
                        font.pixelSize: 8
                        font.bold: true
                    }
                }
                Text {
                    anchors.left: avatar.right
                    anchors.leftMargin: 6
                    anchors.right: tag.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.roomRecord.hostNickname !== "" ? tile.roomRecord.hostNickname : "Velmora主播"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: view.secondaryText
                    font.pixelSize: 11
                }
                Rectangle {
                    id: tag
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: tagText.implicitWidth + 12
                    height: 18
                    radius: 8
                    color: Qt.rgba(0.424, 0.361, 0.906, 0.10)
                    Text {
                        id: tagText
                        anchors.centerIn: parent
                        text: tile.roomRecord.category
                        color: "#6C5CE7"
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: tile.tapped()
        }
    }

    // A box filled with a top-left to bottom-right gradient, with rounded
    // top corners (`radius`) and optionally rounded bottom ones.
    component GradientBox: Shape {
        id: box
        property real radius: 0
        property real bottomRadius: 0
        property var colors: ["white", "white"]
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: box.width; y2: box.height
                GradientStop { position: 0; color: box.colors[0] }
                GradientStop { position: box.colors.length > 2 ? 0.5 : 1; color: box.colors[1] }
                GradientStop { position: 1; color: box.colors[box.colors.length - 1] }
            }
            startX: box.radius
            startY: 0
            PathLine { x: box.width - box.radius; y: 0 }
            PathArc { x: box.width; y: box.radius; radiusX: box.radius; radiusY: box.radius }
            PathLine { x: box.width; y: box.height - box.bottomRadius }
            PathArc { x: box.width - box.bottomRadius; y: box.height; radiusX: box.bottomRadius; radiusY: box.bottomRadius }
            PathLine { x: box.bottomRadius; y: box.height }
            PathArc { x: 0; y: box.height - box.bottomRadius; radiusX: box.bottomRadius; radiusY: box.bottomRadius }
            PathLine { x: 0; y: box.radius }
            PathArc { x: box.radius; y: 0; radiusX: box.radius; radiusY: box.radius }
        }
    }

    component Pill: Rectangle {
        id: pill
        property string icon
        property string label
        width: pillRow.implicitWidth + 12
        height: 18
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.42)
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 3
            Text {
                visible: pill.icon !== ""
                anchors.verticalCenter: parent.verticalCenter
                font.family: "Material Icons"
                font.pixelSize: 12
                text: pill.icon
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.label
                color: "white"
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }
    }

    // Stand-ins for the shared look's helpers.
    function coverPalette(key) {
        const palettes = [["#FF9A8B", "#FF6A88", "#FF99AC"], ["#8EA7FF", "#7291FF", "#B8A9FF"],
                          ["#43C6AC", "#56B4E9", "#7BE0C0"], ["#FFC371", "#FF8A5B", "#FFB26B"],
                          ["#B06AB3", "#7B6CF6", "#E28BC8"], ["#56CCF2", "#2F80ED", "#6FD6E8"]]
        let h = 0
        const text = key || ""
        for (let i = 0; i < text.length; ++i)
            h = (h * 31 + text.charCodeAt(i)) % 2147483648
        return palettes[h % 6]
    }
    function formatCount(n) {
        if (n < 10000)
            return String(n)
        const x = n / 10000
        return (x < 10 ? x.toFixed(1) : x.toFixed(0)) + "万"
    }
    function assetUrl(path) {
        if (!path)
            return ""
        return path.startsWith("/") ? AppContext.apiBase + path : path
    }
}
