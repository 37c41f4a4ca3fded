import QtQuick
import QtQuick.Controls
import Corvane

// The router's Home place.
Item {
    objectName: "homePlace"
    Label {
        anchors.centerIn: parent
        text: "Home"
        font.pixelSize: 20
        color: "#1B2035"
    }
}
