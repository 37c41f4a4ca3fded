import QtQuick
import QtQuick.Layouts
import Corvane

// The header of a page opened on top: white and flat, a back button, the
// title centred, and optional items at the end (put them in as children).
Rectangle {
    id: root
    property string title: ""
    property bool showBack: true
    default property alias actions: trailing.data
    // Items shown right after the title (a live badge).
    property alias titleAccessory: accessory.data

    signal back()

    implicitWidth: 360
    implicitHeight: AppTheme.headerHeight
    color: "white"
    Layout.fillWidth: true

    Item {
        id: backButton
        objectName: "backButton"
        visible: root.showBack
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: "返回"
        activeFocusOnTab: root.showBack
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                root.back()
                event.accepted = true
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: AppTheme.softFill
            opacity: backMouse.pressed ? 1 : (backMouse.containsMouse ? 0.7 : 0)
        }
        Icon {
            anchors.centerIn: parent
            name: "arrow_back_ios_new"
            size: AppTheme.headerIconSize
            color: AppTheme.textPrimary
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.back()
        }
        FocusRing {
            shown: backButton.activeFocus
            anchors.margins: 0
            radius: width / 2
        }
    }

    AppText {
        id: titleText
        objectName: "headerTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(backButton.width + 12, trailing.width + 12))
        text: root.title
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.headerTitleSize
        font.weight: Font.Bold
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }

    Row {
        id: accessory
        anchors.left: titleText.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    Keys.onEscapePressed: if (root.showBack) root.back()
}
