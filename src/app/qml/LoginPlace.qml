import QtQuick
import Corvane

// The router's Login place.
Item {
    objectName: "loginPlace"

    LoginScreenView {
        anchors.fill: parent
    }
}
