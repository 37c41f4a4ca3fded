import QtQuick
import QtQuick.Controls
import QtMultimedia
import Corvane

// The "直播连麦" bottom sheet: the remote video strip, the seat grid, the
// host's requests and the seated controls. Everything below the header
// scrolls when the sheet is shorter than its content.
AppSheet {
    id: view
    objectName: "micPanelView"
    maxHeightRatio: 0.78
    screen: MicPanel {
        id: panel
    }
    // Closing the panel releases its video and ends the co-host service.

    readonly property real margin: 16
    readonly property real gridGap: 10
    // Four across; on a wide window the seats keep a phone-like size instead
    // of growing into posters.
    readonly property real cellWidth: Math.min((width - 2 * margin - 3 * gridGap) / 4, 150)
    // Seats are 0.86 as wide as high.
    readonly property real cellHeight: cellWidth / 0.86

    implicitHeight: header.height + 8 + (panel.loading ? 120 : body.implicitHeight) + 20

    Column {
        id: header
        x: view.margin
        y: 4
        width: view.width - 2 * view.margin
        spacing: 4
        Item {
            width: parent.width
            height: 40
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Rectangle {
                    width: 32
                    height: 32
                    radius: 10
                    color: AppTheme.withAlpha(AppTheme.accent, 0.12)
                    Icon { anchors.centerIn: parent; name: "group"; size: 18; color: AppTheme.accent }
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "直播连麦"
                    role: AppText.TitleLarge
                }
            }
            CommerceTextButton {
                objectName: "endSession"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: panel.showEndButton
                enabled: !panel.busy
                label: "结束连麦"
                color: AppTheme.alert
                onClicked: panel._end()
            }
        }
        AppText {
            width: parent.width
            text: "自建 WebRTC/SFU · 与主播实时音视频互动"
            role: AppText.BodySmall
            elide: Text.ElideRight
        }
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: body.implicitHeight + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Spinner {
            objectName: "loadingSpinner"
            visible: panel.loading
            x: (flick.width - width) / 2
            y: 40
            size: 28
        }

        Column {
            id: body
            x: view.margin
            width: view.width - 2 * view.margin
            spacing: 14
            visible: !panel.loading

            // Remote video.
            ListView {
                id: strip
                objectName: "videoStrip"
                width: parent.width
                height: 130
                visible: panel.tiles.length > 0
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                model: panel.tiles
                delegate: Rectangle {
                    id: tile
                    objectName: "videoTile"
                    required property var modelData
                    width: 170
                    height: 130
                    radius: 10
                    color: "black"
                    clip: true
                    VideoOutput {
                        id: output
                        anchors.fill: parent
                        fillMode: VideoOutput.PreserveAspectCrop
                        Component.onCompleted: panel.attachVideo(tile.modelData.key, output)
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 6
                        width: Math.min(tileLabel.implicitWidth + 12, parent.width - 12)
                        height: 20
                        radius: 10
                        color: Qt.rgba(0, 0, 0, 0.5)
                        AppText {
                            id: tileLabel
                            objectName: "tileLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6
                            width: parent.width - 12
                            text: tile.modelData.label
                            color: "white"
                            font.pixelSize: 11
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            // Seats.
            Grid {
                id: seatGrid
                objectName: "seatGrid"
                columns: 4
                spacing: view.gridGap
                Repeater {
                    model: panel.seats.length === 0 ? 1 : 0
                    delegate: Rectangle {
                        objectName: "openTile"
                        width: view.cellWidth
                        height: view.cellHeight
                        radius: 12
                        color: AppTheme.softFill
                        activeFocusOnTab: panel.isHost
                        Accessible.role: Accessible.Button
                        Accessible.name: openLabel.text
                        Keys.onPressed: event => {
                            if (panel.isHost && !panel.busy && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
                                event.accepted = true
                                panel._openMic()
                            }
                        }
                        Column {
                            anchors.centerIn: parent
                            spacing: 6
                            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "add"; size: 26; color: AppTheme.textSecondary }
                            AppText {
                                id: openLabel
                                objectName: "openLabel"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: panel.isHost ? "开启连麦" : "未开启"
                                role: AppText.BodySmall
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: panel.isHost && !panel.busy
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: panel._openMic()
                        }
                        FocusRing { shown: parent.activeFocus; radius: 15 }
                    }
                }
                Repeater {
                    model: panel.seats
                    delegate: Rectangle {
                        id: seatTile
                        objectName: "seatTile"
                        required property var modelData
                        width: view.cellWidth
                        height: view.cellHeight
                        radius: 12
                        color: modelData.occupied ? AppTheme.withAlpha(AppTheme.accent, 0.08) : AppTheme.softFill
                        border.width: modelData.own ? 2 : 0
                        border.color: AppTheme.accent
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 8
                            spacing: 4
                            Item {
                                width: parent.width
                                height: Math.min(44, seatTile.width * 0.5)
                                AppAvatar {
                                    anchors.centerIn: parent
                                    visible: seatTile.modelData.occupied
                                    size: parent.height
                                    imageUrl: seatTile.modelData.avatarUrl
                                    name: seatTile.modelData.avatarName
                                }
                                Icon {
                                    anchors.centerIn: parent
                                    visible: !seatTile.modelData.occupied
                                    name: "person"
                                    size: parent.height * 0.7
                                    color: AppTheme.textHint
                                }
                            }
                            AppText {
                                objectName: "seatLabel"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: seatTile.modelData.label
                                role: AppText.BodySmall
                                color: AppTheme.textPrimary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 6
                                visible: seatTile.modelData.occupied
                                Icon {
                                    objectName: "seatMic"
                                    name: seatTile.modelData.micOn ? "mic" : "mic_off"
                                    size: 14
                                    color: seatTile.modelData.micOn ? AppTheme.success : AppTheme.alert
                                }
                                Icon {
                                    objectName: "seatCamera"
                                    name: seatTile.modelData.cameraOn ? "videocam" : "videocam_off"
                                    size: 14
                                    color: seatTile.modelData.cameraOn ? AppTheme.success : AppTheme.alert
                                }
                            }
                        }
                    }
                }
            }

            // The host's requests.
            Column {
                objectName: "requestSection"
                width: parent.width
                spacing: 8
                visible: panel.isHost && panel.requests.length > 0
                AppText {
                    text: "上麦申请 (" + panel.requests.length + ")"
                    role: AppText.TitleMedium
                }
                Repeater {
                    model: panel.requests
                    delegate: Rectangle {
                        id: requestRow
                        objectName: "requestRow"
                        required property var modelData
                        width: parent.width
                        height: 56
                        radius: 12
                        color: AppTheme.softFill
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.right: buttons.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AppText {
                                width: parent.width
                                text: requestRow.modelData.nickname
                                role: AppText.BodyMedium
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            AppText {
                                width: parent.width
                                text: requestRow.modelData.message
                                role: AppText.BodySmall
                                elide: Text.ElideRight
                            }
                        }
                        Row {
                            id: buttons
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            CommerceTextButton {
                                objectName: "reject"
                                label: "拒绝"
                                color: AppTheme.textSecondary
                                enabled: !panel.busy
                                onClicked: panel._reject(requestRow.modelData.id)
                            }
                            CommerceTextButton {
                                objectName: "approve"
                                label: "同意"
                                enabled: !panel.busy
                                onClicked: panel._approve(requestRow.modelData.id)
                            }
                        }
                    }
                }
            }

            // Controls.
            Row {
                id: seatedControls
                objectName: "seatedControls"
                visible: panel.seated
                width: parent.width
                spacing: 10
                readonly property real buttonWidth: (width - 2 * spacing) / 3
                CommerceTextButton {
                    objectName: "micToggle"
                    width: seatedControls.buttonWidth
                    height: 40
                    icon: panel.micOn ? "mic" : "mic_off"
                    label: panel.micOn ? "闭麦" : "开麦"
                    color: AppTheme.textPrimary
                    enabled: !panel.busy
                    onClicked: panel._toggle("mic", !panel.micOn)
                }
                CommerceTextButton {
                    objectName: "cameraToggle"
                    width: seatedControls.buttonWidth
                    height: 40
                    icon: panel.cameraOn ? "videocam" : "videocam_off"
                    label: panel.cameraOn ? "关摄像头" : "开摄像头"
                    color: AppTheme.textPrimary
                    enabled: !panel.busy
                    onClicked: panel._toggle("camera", !panel.cameraOn)
                }
                CommerceTextButton {
                    objectName: "leave"
                    width: seatedControls.buttonWidth
                    height: 40
                    icon: "call_end"
                    label: "下麦"
                    color: AppTheme.alert
                    enabled: !panel.busy
                    onClicked: panel._leave()
                }
            }
            GradientButton {
                objectName: "requestMic"
                visible: panel.showRequestButton
                width: parent.width
                label: "申请上麦"
                icon: "front_hand"
                enabled: !panel.busy
                busy: panel.busy
                onClicked: panel._requestMic()
            }
        }
    }
}
