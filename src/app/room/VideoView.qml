import QtQuick
import QtQuick.Controls
import QtMultimedia
import Corvane

// The room's video: the player's pictures fitted inside the area,
// letter-boxed on black and centred, with the controls a viewer expects
// (play/pause, volume with mute, full screen) shown while the pointer moves
// over it. Full screen lifts the view over the whole window.
Rectangle {
    id: view
    // A MediaPlayer; the view attaches its video output to it.
    property QtObject player: null
    // Where the view goes in full screen (the window's content item).
    property Item fullScreenParent: null
    readonly property alias controller: controller
    readonly property alias videoOutput: output
    property Item homeParent: null

    color: "black"
    clip: true

    VideoViewController {
        id: controller
        player: view.player
    }

    onPlayerChanged: if (player) player.setVideoOutput(output)
    Component.onCompleted: if (player) player.setVideoOutput(output)
    Component.onDestruction: if (player) player.setVideoOutput(null)

    VideoOutput {
        id: output
        objectName: "videoOutput"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    Spinner {
        anchors.centerIn: parent
        size: 32
        color: "white"
        visible: view.player !== null && view.player.source !== "" && !controller.hasVideoFrame
    }

    function toggleFullScreen() {
        const on = !controller.fullScreen
        if (on) {
            homeParent = view.parent
            const target = fullScreenParent ? fullScreenParent : (Window.window ? Window.window.contentItem : null)
            if (target)
                view.parent = target
        } else if (homeParent) {
            view.parent = homeParent
        }
        controller.setFullScreen(view, on)
    }

    // Placed with anchors.fill: parent, the view fills whichever parent it has.
    z: controller.fullScreen ? 1000 : 0

    Shortcut {
        sequence: "Esc"
        enabled: controller.fullScreen
        onActivated: view.toggleFullScreen()
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onDoubleClicked: view.toggleFullScreen()
        onPositionChanged: hideTimer.restart()
        onEntered: hideTimer.restart()
    }

    Timer {
        id: hideTimer
        interval: 2500
    }

    Rectangle {
        id: bar
        objectName: "videoControls"
        // Along the top: the bottom edge carries the room's own host pill
        // and follow button.
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 44
        visible: view.player !== null
        opacity: hover.containsMouse && (hideTimer.running || barHover.hovered) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.videoScrim }
            GradientStop { position: 1; color: "transparent" }
        }
        HoverHandler { id: barHover }

        Row {
            anchors.right: fullScreenButton.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            ToolButton {
                objectName: "playPause"
                width: 36
                height: 36
                contentItem: Icon { name: controller.playing ? "pause" : "play_arrow"; size: 24; color: "white" }
                onClicked: controller.togglePlay()
                ToolTip.visible: hovered
                ToolTip.text: controller.playing ? "暂停" : "播放"
            }
            ToolButton {
                objectName: "mute"
                width: 36
                height: 36
                contentItem: Icon {
                    name: controller.muted || controller.volume === 0 ? "volume_off"
                          : controller.volume < 0.5 ? "volume_down" : "volume_up"
                    size: 22
                    color: "white"
                }
                onClicked: controller.toggleMute()
                ToolTip.visible: hovered
                ToolTip.text: controller.muted ? "取消静音" : "静音"
            }
            Slider {
                objectName: "volume"
                width: 90
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 1
                value: controller.muted ? 0 : controller.volume
                onMoved: controller.setVolume(value)
            }
        }

        ToolButton {
            id: fullScreenButton
            objectName: "fullScreen"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            contentItem: Icon { name: controller.fullScreen ? "fullscreen_exit" : "fullscreen"; size: 24; color: "white" }
            onClicked: view.toggleFullScreen()
            ToolTip.visible: hovered
            ToolTip.text: controller.fullScreen ? "退出全屏" : "全屏"
        }
    }
}
