import QtQuick
import Qt5Compat.GraphicalEffects
import Corvane

// A white rounded card with a hairline border. Its child fills the area
// inside the padding. An actionable card reacts to taps with a ripple and
// emits clicked().
Item {
    id: root
    default property alias content: inner.data
    property real padding: 16
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property color background: "white"
    property bool shadow: false
    property real radius: AppTheme.cardRadius

    signal clicked()

    property bool actionable: false
    readonly property Item child: inner.children.length > 0 ? inner.children[0] : null

    implicitWidth: (child ? child.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: (child ? child.implicitHeight : 0) + topPadding + bottomPadding

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.background
        border.color: AppTheme.hairline
        border.width: 0.8
        layer.enabled: root.shadow && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShadowEffect {}
    }

    // The ripple, clipped to the card's rounded shape while it shows.
    Item {
        id: rippleArea
        anchors.fill: parent
        clip: true
        visible: wave.opacity > 0
        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: rippleArea.width
                height: rippleArea.height
                radius: root.radius
            }
        }

        Rectangle {
            id: wave
            property real cx: 0
            property real cy: 0
            x: cx - width / 2
            y: cy - height / 2
            height: width
            radius: width / 2
            color: AppTheme.textPrimary
            opacity: 0
        }
    }

    NumberAnimation {
        id: spread
        target: wave
        property: "width"
        from: 0
        to: 2 * Math.hypot(root.width, root.height)
        duration: 450
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        id: fade
        target: wave
        property: "opacity"
        to: 0
        duration: 300
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.actionable
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => {
            fade.stop()
            wave.cx = mouse.x
            wave.cy = mouse.y
            wave.opacity = 0.08
            spread.restart()
        }
        onReleased: fade.restart()
        onCanceled: fade.restart()
        onClicked: root.clicked()
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        anchors.topMargin: root.topPadding
        anchors.bottomMargin: root.bottomPadding
    }

    Binding {
        target: root.child
        when: root.child !== null
        property: "width"
        value: inner.width
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: root.child
        when: root.child !== null
        property: "height"
        value: inner.height
        restoreMode: Binding.RestoreNone
    }
}
