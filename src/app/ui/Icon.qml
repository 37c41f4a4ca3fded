import QtQuick
import Corvane

// A Material icon drawn from the bundled icon font by its ligature name
// ("home", "live_tv", "visibility" ...), in a square of `size`.
Item {
    id: root
    property string name: ""
    property real size: 24
    property color color: AppTheme.textPrimary

    implicitWidth: size
    implicitHeight: size

    AppText {
        anchors.centerIn: parent
        text: root.name
        color: root.color
        font.family: AppTheme.iconFontFamily
        font.pixelSize: root.size
        renderType: Text.QtRendering
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
