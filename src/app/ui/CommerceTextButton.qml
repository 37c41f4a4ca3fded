import QtQuick
import Corvane

// A flat button of an icon and a short text ("生成结算单", "退出公会",
// "加入"); Tab reaches it, Enter or Space presses it.
Item {
    id: root
    property string icon: ""
    property string label: ""
    property color color: AppTheme.accent

    signal clicked()

    implicitWidth: content.implicitWidth + 20
    implicitHeight: 34
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppTheme.withAlpha(root.color, mouse.pressed ? 0.16 : mouse.containsMouse ? 0.10 : 0.06)
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon !== ""
            name: root.icon
            size: 16
            color: root.color
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            role: AppText.BodyMedium
            font.weight: Font.DemiBold
            color: root.color
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    FocusRing {
        shown: root.activeFocus
        radius: height / 2 + 3
    }
}
