import QtQuick
import Corvane

// A small coloured tag: the text in the colour on a faint wash of it.
Item {
    id: root
    property string text: ""
    property color color: AppTheme.secondary
    property color background: AppTheme.withAlpha(color, 0.10)

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 5

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.background
    }

    AppText {
        id: label
        anchors.centerIn: parent
        text: root.text
        color: root.color
        font.pixelSize: 10
        font.weight: Font.Bold
    }
}
