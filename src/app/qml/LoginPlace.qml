import QtQuick
import QtQuick.Controls
import Corvane

// The router's Login place.
Item {
    objectName: "loginPlace"
    Label {
        anchors.centerIn: parent
        text: "Login"
        font.pixelSize: 20
        color: "#1B2035"
    }
}
