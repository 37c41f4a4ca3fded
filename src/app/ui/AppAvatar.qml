import QtQuick
import Qt5Compat.GraphicalEffects
import Corvane

// A round avatar on the name's cover gradient: the picture when there is one
// and it loads, else the name's initial.
Item {
    id: root
    // Image address as the service gives it ("" for none).
    property string imageUrl: ""
    property string name: ""
    property real size: 40
    property bool online: false

    readonly property bool showsInitial: imageUrl === "" || picture.status === Image.Error

    implicitWidth: size
    implicitHeight: size

    GradientRect {
        anchors.fill: parent
        radius: width / 2
        colors: AppTheme.coverGradient(root.name)
    }

    AppText {
        objectName: "avatarInitial"
        anchors.centerIn: parent
        visible: root.showsInitial
        text: AppTheme.avatarInitial(root.name)
        color: "white"
        font.pixelSize: Math.max(1, root.size * 0.42)
        font.weight: Font.Bold
    }

    Image {
        id: picture
        objectName: "avatarImage"
        anchors.fill: parent
        source: AppTheme.resolveAssetUrl(root.imageUrl)
        visible: status === Image.Ready
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        sourceSize.width: Math.ceil(root.size * 2)
        sourceSize.height: Math.ceil(root.size * 2)
        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: picture.width
                height: picture.height
                radius: width / 2
            }
        }
    }

    Rectangle {
        objectName: "onlineDot"
        visible: root.online
        width: root.size * 0.26
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: AppTheme.success
        border.color: "white"
        border.width: 2
    }
}
