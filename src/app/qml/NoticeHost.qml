import QtQuick
import QtQuick.Controls
import Corvane

// Transient notices: floating near the bottom on the primary-text colour
// with white text; a new notice replaces the one showing.
Item {
    id: host
    anchors.fill: parent

    function show(message, durationMs) {
        label.text = message
        timer.interval = durationMs
        bubble.opacity = 1
        timer.restart()
    }

    Rectangle {
        id: bubble
        objectName: "notice"
        opacity: 0
        visible: opacity > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
        width: Math.min(label.implicitWidth + 40, host.width - 48)
        height: label.implicitHeight + 24
        radius: AppTheme.noticeRadius
        color: AppTheme.textPrimary
        Behavior on opacity { NumberAnimation { duration: 150 } }

        AppText {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, host.width - 88)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: AppTheme.noticeTextSize
        }
    }

    Timer {
        id: timer
        onTriggered: bubble.opacity = 0
    }
}
