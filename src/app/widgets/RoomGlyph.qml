import QtQuick

// A Material icon by its ligature name (the room screens' stand-in until the
// shared icon element is available).
Text {
    property string name: ""
    property real size: 18
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    color: "#1B2035"
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    renderType: Text.QtRendering
}
