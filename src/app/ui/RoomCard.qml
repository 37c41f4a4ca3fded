import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Corvane

// The room tile of the room grids. Either `room` (a Room record or any object
// with its keys) or, from a list model's delegate, the typed fields one by
// one ("" for none). A tap emits clicked().
Item {
    id: root
    property var room: null

    signal clicked()

    function field(key) {
        const value = root.room ? root.room[key] : undefined
        return value === undefined || value === null ? "" : value
    }

    property string roomId: String(field("id"))
    property string title: String(field("title"))
    property string coverUrl: String(field("coverUrl"))
    property string category: String(field("category"))
    property string status: String(field("status"))
    property real viewerCount: Number(field("viewerCount")) || 0
    property string hostNickname: String(field("hostNickname"))
    property string hostAvatarUrl: String(field("hostAvatarUrl"))
    // Exactly "live"; other spellings are not live.
    readonly property bool live: status === "live"

    readonly property real cardRadius: 18

    implicitWidth: 180
    implicitHeight: 220
    scale: mouse.pressed ? 0.98 : 1
    Behavior on scale { NumberAnimation { duration: 90 } }
    Accessible.role: Accessible.Button
    Accessible.name: title
    // Reachable from the keyboard: Tab to it, Enter or Space opens it (the
    // grid moves between tiles with the arrow keys).
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.trigger()
            event.accepted = true
        }
    }

    function trigger() {
        root.clicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cardRadius
        color: "white"
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShadowEffect {}
    }

    Item {
        id: cover
        objectName: "roomCover"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: info.top
        clip: true

        GradientRect {
            objectName: "coverGradient"
            anchors.fill: parent
            topLeftRadius: root.cardRadius
            topRightRadius: root.cardRadius
            bottomLeftRadius: 0
            bottomRightRadius: 0
            colors: AppTheme.coverGradient(root.roomId)
        }

        // Without a cover picture: two soft discs and a television.
        Item {
            objectName: "coverPlaceholder"
            anchors.fill: parent
            visible: root.coverUrl === ""

            Rectangle {
                width: 110
                height: 110
                radius: 55
                x: parent.width - width + 30
                y: -30
                color: Qt.rgba(1, 1, 1, 0.16)
            }
            Rectangle {
                width: 90
                height: 90
                radius: 45
                x: -20
                y: parent.height - height + 35
                color: Qt.rgba(1, 1, 1, 0.10)
            }
            Icon {
                anchors.centerIn: parent
                name: "live_tv"
                size: 40
                color: Qt.rgba(1, 1, 1, 0.72)
            }
        }

        Image {
            id: picture
            objectName: "coverImage"
            anchors.fill: parent
            source: AppTheme.resolveAssetUrl(root.coverUrl)
            visible: status === Image.Ready
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            smooth: true
            layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: OpacityMask {
                // Rounded at the top like the card, square at the bottom.
                maskSource: Item {
                    width: picture.width
                    height: picture.height
                    clip: true
                    Rectangle {
                        width: parent.width
                        height: parent.height + root.cardRadius
                        radius: root.cardRadius
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: AppTheme.coverShade }
            }
        }

        LiveBadge {
            objectName: "liveBadge"
            visible: root.live
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 9
        }
        GlassPill {
            objectName: "notLivePill"
            visible: !root.live
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 9
            text: "未开播"
        }

        GlassPill {
            objectName: "viewerPill"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 9
            icon: "visibility"
            text: AppTheme.formatCount(root.viewerCount)
        }

        Rectangle {
            objectName: "categoryLabel"
            visible: root.category !== ""
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 9
            width: categoryText.implicitWidth + 12
            height: categoryText.implicitHeight + 4
            radius: 7
            color: Qt.rgba(1, 1, 1, 0.9)

            AppText {
                id: categoryText
                anchors.centerIn: parent
                text: root.category
                color: AppTheme.textPrimary
                font.pointSize: AppTheme.pointSize(9.5)
                font.weight: Font.Bold
            }
        }
    }

    ColumnLayout {
        id: info
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 10
        spacing: 6

        AppText {
            objectName: "roomTitle"
            Layout.topMargin: 9
            Layout.fillWidth: true
            text: root.title
            color: AppTheme.textPrimary
            font.pointSize: AppTheme.pointSize(13.5)
            font.weight: Font.Bold
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            AppAvatar {
                size: 20
                imageUrl: root.hostAvatarUrl
                name: root.hostNickname !== "" ? root.hostNickname : "星"
            }
            AppText {
                objectName: "hostName"
                Layout.fillWidth: true
                text: root.hostNickname !== "" ? root.hostNickname : "Velmora主播"
                role: AppText.Caption
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PillTag {
                visible: root.category !== ""
                text: root.category
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cardRadius
        color: "transparent"
        border.color: AppTheme.hairline
        border.width: 0.8
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }

    FocusRing {
        shown: root.activeFocus
        radius: root.cardRadius + 3
    }
}
