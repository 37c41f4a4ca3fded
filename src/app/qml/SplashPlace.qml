import QtQuick
import QtQuick.Controls
import Corvane

// The router's Splash place.
Item {
    objectName: "splashPlace"
    Label {
        anchors.centerIn: parent
        text: "Splash"
        font.pixelSize: 20
        color: "#1B2035"
    }
}
