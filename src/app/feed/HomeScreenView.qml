import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Corvane

// The home shell: five tab slots kept alive (only the current one is shown),
// the bottom bar with its notch, and the go-live button docked into it.
//
// A tab's view is loaded by name ("FriendsScreen" -> FriendsScreenView.qml).
// A tab view may declare `signal refreshUnread()` (the shell re-counts its badge) and
// `signal switchTab(int index)` (the shell changes tab).
Item {
    id: view
    objectName: "homeScreenView"
    property QtObject screen: home

    readonly property int barHeight: 60
    readonly property int centreSlotWidth: 64
    readonly property int goLiveDiameter: 62
    readonly property int notchMargin: 8

    HomeScreen {
        id: home
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // The content runs under the bar; each tab leaves room at its end.
    StackLayout {
        id: slots
        objectName: "tabSlots"
        anchors.fill: parent
        currentIndex: home.currentIndex

        HomeFeedView {
            objectName: "tab0"
            onRefreshUnread: home.refreshUnread()
        }
        TabSlot {
            objectName: "tab1"
            screenName: "FriendsScreen"
        }
        Item {
            // "开播" has no page of its own: the button above it opens one.
            objectName: "tab2"
        }
        TabSlot {
            objectName: "tab3"
            screenName: "InboxScreen"
        }
        TabSlot {
            objectName: "tab4"
            screenName: "ProfileScreen"
        }
    }

    component TabSlot: Loader {
        id: slot
        required property string screenName
        Component.onCompleted: setSource(AppContext.viewUrl(screenName))
        Connections {
            target: slot.item
            ignoreUnknownSignals: true
            function onRefreshUnread() { home.refreshUnread() }
            function onSwitchTab(index) { home._switchTab(index) }
        }
    }

    // Bottom bar: white, raised, with a circular notch at its centre.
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
            readonly property real notchRadius: view.goLiveDiameter / 2 + view.notchMargin
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.samples: 4
            layer.effect: ShadowEffect {
                color: AppTheme.withAlpha(AppTheme.textPrimary, 0.1)
                blur: 14
                offsetY: -2
            }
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
                objectName: "centreSlot"
                width: view.centreSlotWidth
                height: parent.height
                // Only a label: taps here do nothing, the button above reacts.
                AppText {
                    objectName: "goLiveLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 9
                    text: "开播"
                    color: AppTheme.accent
                    font.pixelSize: 10
                    font.weight: Font.Bold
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
        property int badge: 0
        readonly property bool selected: home.currentIndex === index
        readonly property color tint: selected ? AppTheme.accent : AppTheme.textSecondary
        objectName: "barItem" + index
        height: bar.height
        Accessible.role: Accessible.PageTab
        Accessible.name: label

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: home._switchTab(item.index)
        }
        Column {
            anchors.centerIn: parent
            spacing: 3
            BadgeCount {
                objectName: "unreadBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                count: item.badge
                Icon {
                    name: item.selected ? item.filledIcon : item.outlinedIcon
                    size: 22
                    color: item.tint
                }
            }
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: item.label
                color: item.tint
                font.pixelSize: 10
                font.weight: item.selected ? Font.Bold : Font.Medium
            }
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
        Accessible.role: Accessible.Button
        Accessible.name: "开播"

        GradientRect {
            anchors.fill: parent
            radius: width / 2
            colors: AppTheme.brandGradient
            borderColor: "white"
            borderWidth: 4
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: ShadowEffect {
                color: AppTheme.withAlpha(AppTheme.accent, 0.42)
                blur: 16
                offsetY: 6
            }
        }
        Icon {
            anchors.centerIn: parent
            name: "videocam"
            size: 28
            color: "white"
        }
        // Only the disc reacts, not the square around it.
        Shape {
            id: disc
            anchors.fill: parent
            containsMode: Shape.FillContains
            ShapePath {
                fillColor: "transparent"
                strokeColor: "transparent"
                startX: goLive.width / 2
                startY: 0
                PathArc { x: goLive.width / 2; y: goLive.height; radiusX: goLive.width / 2; radiusY: goLive.height / 2 }
                PathArc { x: goLive.width / 2; y: 0; radiusX: goLive.width / 2; radiusY: goLive.height / 2 }
            }
        }
        MouseArea {
            anchors.fill: parent
            containmentMask: disc
            cursorShape: Qt.PointingHandCursor
            onClicked: home.openStream()
        }
    }
}
