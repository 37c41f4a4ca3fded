import QtQuick
import Corvane

// A translucent dark pill for labels laid over pictures.
Rectangle {
    id: root
    property string icon: ""
    property string text: ""

    implicitWidth: row.implicitWidth + 14
    implicitHeight: Math.max(row.implicitHeight, 12) + 6
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.42)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon !== ""
            name: root.icon
            size: 12
            color: "white"
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: "white"
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
    }
}
