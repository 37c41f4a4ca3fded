import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Corvane

// The home shell: five tab slots kept alive (only the current one is shown),
// the bottom bar with its notch, and the go-live button docked into it.
//
// A tab whose view exists is loaded by name ("FriendsScreen" ->
// FriendsScreenView.qml); until then the slot shows a placeholder. A tab view
// may declare `signal refreshUnread()` and `signal switchTab(int index)`:
// the shell answers them.
Item {
    id: view
    objectName: "homeScreenView"
    property QtObject screen: home

    readonly property color accent: "#FF4D6A"
    readonly property color secondaryText: "#848DA3"
    readonly property int barHeight: 60
    readonly property int centreSlotWidth: 64
    readonly property int goLiveDiameter: 62
    readonly property int notchMargin: 8

    HomeScreen {
        id: home
    }

    Rectangle {
        anchors.fill: parent
        color: "#F6F8FC"
    }

    // The content runs under the bar; each tab leaves room at its end.
    StackLayout {
        id: slots
        objectName: "tabSlots"
        anchors.fill: parent
        currentIndex: home.currentIndex

        HomeFeedView {
            id: feedView
            objectName: "tab0"
            onRefreshUnread: home.refreshUnread()
        }
        TabSlot {
            objectName: "tab1"
            screenName: "FriendsScreen"
            title: "朋友"
        }
        Item {
            // "开播" has no page of its own: the button above it opens one.
            objectName: "tab2"
        }
        TabSlot {
            objectName: "tab3"
            screenName: "InboxScreen"
            title: "消息"
        }
        TabSlot {
            objectName: "tab4"
            screenName: "ProfileScreen"
            title: "我的"
        }
    }

    component TabSlot: Loader {
        id: slot
        required property string screenName
        required property string title
        Component.onCompleted: {
            const url = AppContext.viewUrl(screenName)
            if (url !== "")
                setSource(url)
            else
                setSource("ComingSoonTab.qml", { title: title })
        }
        Connections {
            target: slot.item
            ignoreUnknownSignals: true
            function onRefreshUnread() { home.refreshUnread() }
            function onSwitchTab(index) { home._switchTab(index) }
        }
    }

    // Bottom bar: white, with a circular notch at its centre for the button.
    Item {
        id: bar
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: view.barHeight

        Shape {
            id: barShape
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            layer.effect: Effects.DropShadow {
                radius: 14
                samples: 29
                verticalOffset: -1
                color: "#1A1B2035"
                transparentBorder: true
            }
            readonly property real notchRadius: view.goLiveDiameter / 2 + view.notchMargin
            ShapePath {
                fillColor: "white"
                strokeColor: "transparent"
                startX: 0
                startY: 0
                PathLine { x: bar.width / 2 - barShape.notchRadius; y: 0 }
                PathArc {
                    x: bar.width / 2 + barShape.notchRadius
                    y: 0
                    radiusX: barShape.notchRadius
                    radiusY: barShape.notchRadius
                    direction: PathArc.Counterclockwise
                }
                PathLine { x: bar.width; y: 0 }
                PathLine { x: bar.width; y: bar.height }
                PathLine { x: 0; y: bar.height }
                PathLine { x: 0; y: 0 }
            }
        }

        Row {
            anchors.fill: parent
            readonly property real itemWidth: (width - view.centreSlotWidth) / 4

            BarItem { index: 0; label: "首页"; filledIcon: "home"; outlinedIcon: "home"; width: parent.itemWidth }
            BarItem { index: 1; label: "朋友"; filledIcon: "people"; outlinedIcon: "people_outline"; width: parent.itemWidth }
            Item {
                id: centreSlot
                objectName: "centreSlot"
                width: view.centreSlotWidth
                height: parent.height
                // The label does not react to taps; the button above it does.
                Text {
                    objectName: "goLiveLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    text: "开播"
                    color: view.accent
                    font.pixelSize: 10
                    font.bold: true
                }
            }
            BarItem {
                index: 3; label: "消息"; filledIcon: "chat_bubble"; outlinedIcon: "chat_bubble_outline"
                width: parent.itemWidth; badge: home.unreadTotal
            }
            BarItem { index: 4; label: "我的"; filledIcon: "person"; outlinedIcon: "person_outline"; width: parent.itemWidth }
        }
    }

    component BarItem: Item {
        id: item
        required property int index
        required property string label
        required property string filledIcon
        required property string outlinedIcon
        property real badge: 0
        readonly property bool selected: home.currentIndex === index
        objectName: "barItem" + index
        height: bar.height

        MouseArea {
            anchors.fill: parent
            onClicked: home._switchTab(item.index)
        }
        Column {
            anchors.centerIn: parent
            spacing: 3
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 22
                height: 22
                Text {
                    anchors.centerIn: parent
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    text: item.selected ? item.filledIcon : item.outlinedIcon
                    color: item.selected ? view.accent : view.secondaryText
                }
                UnreadBadge {
                    count: item.badge
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: item.label
                font.pixelSize: 10
                font.weight: item.selected ? Font.Bold : Font.Medium
                color: item.selected ? view.accent : view.secondaryText
            }
        }
    }

    // A red pill over the top-right corner of its parent: hidden below 1, "99+" from 100.
    component UnreadBadge: Rectangle {
        id: badge
        property real count: 0
        objectName: "unreadBadge"
        visible: count >= 1
        readonly property string label: count >= 100 ? "99+" : String(Math.floor(count))
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -6 - (width - 17) / 2
        anchors.topMargin: -6
        height: 17
        width: Math.max(17, badgeText.implicitWidth + 8)
        radius: 9
        color: "#FF3B5C"
        border.color: "white"
        border.width: 1.5
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.label
            color: "white"
            font.pixelSize: 9
            font.weight: Font.ExtraBold
        }
    }

    // The go-live button, docked into the notch.
    Item {
        id: goLive
        objectName: "goLiveButton"
        width: view.goLiveDiameter
        height: view.goLiveDiameter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: bar.top

        Shape {
            id: goLiveDisc
            anchors.fill: parent
            containsMode: Shape.FillContains
            layer.enabled: true
            layer.samples: 4
            layer.effect: Effects.DropShadow {
                radius: 16
                samples: 33
                verticalOffset: 6
                color: Qt.rgba(1, 0.302, 0.416, 0.42)
                transparentBorder: true
            }
            ShapePath {
                strokeColor: "white"
                strokeWidth: 4
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: goLive.width; y2: goLive.height
                    GradientStop { position: 0; color: "#FF7A6B" }
                    GradientStop { position: 1; color: "#FF3D6E" }
                }
                startX: goLive.width / 2
                startY: 2
                PathArc {
                    x: goLive.width / 2
                    y: goLive.height - 2
                    radiusX: goLive.width / 2 - 2
                    radiusY: goLive.height / 2 - 2
                }
                PathArc {
                    x: goLive.width / 2
                    y: 2
                    radiusX: goLive.width / 2 - 2
                    radiusY: goLive.height / 2 - 2
                }
            }
        }
        Text {
            anchors.centerIn: parent
            font.family: "Material Icons"
            font.pixelSize: 28
            text: "videocam"
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            // Only the disc reacts, not the square around it.
            containmentMask: goLiveDisc
            onClicked: home.openStream()
        }
    }
}
