import QtQuick
import QtQuick.Controls.Basic

// The "get a code" button at the end of an SMS code field. It reacts only
// when the screen allows a request (no countdown, nothing being sent).
AbstractButton {
    id: button
    property string label: ""
    property bool ready: true

    objectName: "codeButton"
    enabled: ready
    focusPolicy: Qt.NoFocus
    implicitWidth: Math.max(92, caption.implicitWidth + 24)
    implicitHeight: 36

    background: Rectangle {
        radius: 11
        color: button.ready ? "#FFEFF2" : "#E9EDF5"
    }

    contentItem: Text {
        id: caption
        text: button.label
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: button.ready ? "#FF4D6A" : "#848DA3"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
