import QtQuick
import Corvane

// A round avatar: the picture when it loads, else the name's initial on a
// coloured disc (the room screens' stand-in until the shared avatar lands).
Rectangle {
    id: avatar
    property string imageUrl: ""
    property string name: ""
    property real size: 34
    width: size
    height: size
    radius: size / 2
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#FF9A8B" }
        GradientStop { position: 1; color: "#FF6A88" }
    }
    Text {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: avatar.name.trim().length > 0 ? avatar.name.trim().charAt(0) : "?"
        color: "white"
        font.bold: true
        font.pixelSize: avatar.size * 0.42
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        source: avatar.imageUrl === "" ? ""
              : avatar.imageUrl.startsWith("/") ? AppContext.apiBase + avatar.imageUrl : avatar.imageUrl
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
}
