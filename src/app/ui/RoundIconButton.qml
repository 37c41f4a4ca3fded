import QtQuick
import QtQuick.Controls
import Corvane

// A round icon button with a hairline ring and the soft shadow; the tooltip
// shows on hover when given. A tap emits clicked().
Item {
    id: root
    property string icon: ""
    property color iconColor: AppTheme.textPrimary
    property color background: "white"
    property real diameter: 40
    property string tooltip: ""

    signal clicked()

    implicitWidth: diameter
    implicitHeight: diameter
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.clicked()
            event.accepted = true
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: tooltip !== "" ? tooltip : icon

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.background
        border.color: AppTheme.hairline
        border.width: 0.8
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShadowEffect {}
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "black"
        opacity: mouse.pressed ? 0.08 : (mouse.containsMouse ? 0.04 : 0)
    }

    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: root.diameter * 0.48
        color: root.iconColor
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
        radius: width / 2
    }

    ToolTip.visible: tooltip !== "" && mouse.containsMouse
    ToolTip.text: tooltip
    ToolTip.delay: 500
}
