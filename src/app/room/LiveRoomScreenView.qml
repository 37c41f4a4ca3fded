import QtQuick
import QtQuick.Controls
import Corvane

// The live room page: title bar, the player area and the chat area, side by
// side above 900 wide and stacked otherwise.
AppPage {
    id: page
    objectName: "liveRoomPage"
    readonly property bool desktop: room.usesDesktopLayout(width)
    // Started with args.room; its close() stops the player before the views go.
    screen: LiveRoomScreen {
        id: room
    }

    // Title bar.
    header: Rectangle {
        id: titleBar
        objectName: "titleBar"
        height: 60
        color: "white"

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            ToolButton {
                objectName: "back"
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon { name: "arrow_back"; size: 22 }
                onClicked: page.back()
                ToolTip.visible: hovered
                ToolTip.text: "返回"
            }
            AppAvatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                imageUrl: room.room.hostAvatarUrl
                name: room.avatarName
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: titleBar.width - 8 - 36 - 34 - 30 - actions.width - 24
                AppText {
                    objectName: "roomTitle"
                    width: parent.width
                    text: room.room.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    role: AppText.BodyLarge
                    font.bold: true
                }
                AppText {
                    width: parent.width
                    text: room.hostName
                    elide: Text.ElideRight
                    role: AppText.BodySmall
                }
            }
        }

        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            RoundIconButton {
                objectName: "messageHost"
                visible: room.hasHostId
                anchors.verticalCenter: parent.verticalCenter
                diameter: 36
                icon: "chat_bubble_outline"
                tooltip: "私信主播"
                onClicked: room._openConversation()
            }
            Rectangle {
                objectName: "rankPill"
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                width: pillRow.implicitWidth + 24
                radius: 16
                color: AppTheme.goldSoft
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon { name: "emoji_events"; size: 16; color: AppTheme.gold }
                    AppText {
                        objectName: "rankPillText"
                        text: room.rankPillText
                        role: AppText.BodySmall
                        font.bold: true
                        color: AppTheme.goldText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: room._openRankSheet()
                }
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: AppTheme.hairline
        }
    }

    // Body.
    Item {
        id: body
        anchors.fill: parent

        // The space the player area is centred in.
        readonly property real spaceWidth: page.desktop ? width - 360 : width
        readonly property real spaceHeight: page.desktop ? height : width * 9 / 16

        Item {
            id: playerArea
            objectName: page.desktop ? "desktopPlayerArea" : "narrowPlayerArea"
            width: Math.min(body.spaceWidth, body.spaceHeight * 16 / 9)
            height: width * 9 / 16
            x: (body.spaceWidth - width) / 2
            y: (body.spaceHeight - height) / 2
            clip: true

            // 1. The video, or the placeholder when the room has no address.
            Rectangle {
                id: waiting
                objectName: "waitingPlaceholder"
                anchors.fill: parent
                visible: !room.showsVideo
                readonly property var palette: AppTheme.coverGradient(room.room.id)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: waiting.palette[0] }
                    GradientStop { position: 0.5; color: waiting.palette[1] }
                    GradientStop { position: 1; color: waiting.palette[2] }
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "live_tv"; size: 44; color: "white" }
                    AppText {
                        text: "等待主播推流…"
                        color: "white"
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
            }
            Item {
                id: videoSlot
                anchors.fill: parent
                visible: room.showsVideo
                VideoView {
                    objectName: "videoView"
                    anchors.fill: parent
                    player: room.player
                    fullScreenParent: page
                }
            }

            // 2. Live badge and viewers.
            Row {
                id: badges
                x: 12
                y: 12
                spacing: 6
                LiveBadge {}
                GlassPill {
                    objectName: "viewerPill"
                    icon: "visibility"
                    text: room.viewerCountText
                }
            }

            // 4. The floating gift announcement, under the badges.
            Rectangle {
                objectName: "floatingGift"
                visible: room.hasFloatingGift
                x: 12
                y: badges.y + badges.height + 10
                height: 32
                width: Math.min(giftLabel.implicitWidth + 44, playerArea.width - 24)
                radius: 16
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.peach }
                    GradientStop { position: 1; color: AppTheme.tangerine }
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 6
                    Icon { name: "card_giftcard"; size: 16; color: "white" }
                    AppText {
                        id: giftLabel
                        text: room.floatingGift
                        color: "white"
                        font.bold: true
                        role: AppText.BodyMedium
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, playerArea.width - 68)
                    }
                }
            }

            // 3. The host and the follow button.
            Rectangle {
                x: 12
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                height: 34
                width: hostRow.implicitWidth + 16
                radius: 17
                color: AppTheme.videoPill
                Row {
                    id: hostRow
                    anchors.verticalCenter: parent.verticalCenter
                    x: 4
                    spacing: 6
                    AppAvatar { size: 26; imageUrl: room.room.hostAvatarUrl; name: room.avatarName }
                    AppText {
                        text: room.hostName
                        color: "white"
                        role: AppText.BodySmall
                        font.bold: true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Button {
                objectName: "followButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                height: 34
                text: room.followLabel
                onClicked: room._toggleFollow()
                contentItem: AppText {
                    text: parent.text
                    color: room.following ? AppTheme.textPrimary : "white"
                    role: AppText.BodyMedium
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 76
                    radius: 17
                    color: room.following ? AppTheme.mutedFill : AppTheme.accent
                }
            }
        }

        // The chat area.
        Rectangle {
            id: chatArea
            objectName: "chatArea"
            x: page.desktop ? body.width - 360 : 0
            y: page.desktop ? 0 : body.spaceHeight
            width: page.desktop ? 360 : body.width
            height: body.height - y
            color: "white"

            Item {
                id: chatHeader
                anchors.left: parent.left
                anchors.right: parent.right
                height: 46
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Icon { name: "forum"; size: 18; color: AppTheme.accent }
                    AppText { text: "互动区"; role: AppText.BodyLarge; font.bold: true }
                }
                Rectangle {
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    height: 24
                    width: onlineRow.implicitWidth + 16
                    radius: 12
                    color: AppTheme.softFill
                    Row {
                        id: onlineRow
                        anchors.centerIn: parent
                        spacing: 4
                        Icon { name: "people"; size: 14; color: AppTheme.textSecondary }
                        AppText { objectName: "onlineText"; text: room.onlineText; role: AppText.Caption }
                    }
                }
            }
            Rectangle {
                id: divider
                anchors.top: chatHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: AppTheme.hairline
            }
            ChatPanel {
                objectName: "chatPanel"
                anchors.top: divider.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: inputBar.top
                lines: room.messages
            }

            // The input bar.
            Item {
                id: inputBar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 56
                Rectangle {
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: AppTheme.hairline
                }
                Row {
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 6
                    TextField {
                        id: input
                        objectName: "chatInput"
                        width: parent.width - 5 * 36 - 5 * 6
                        height: 36
                        placeholderText: "说点什么…"
                        text: room.chatInput
                        onTextEdited: room.chatInput = text
                        onAccepted: room._sendChat()
                        font.pixelSize: 14
                        background: Rectangle {
                            radius: 14
                            color: AppTheme.softFill
                            border.width: input.activeFocus ? 1.5 : 0
                            border.color: AppTheme.accent
                        }
                    }
                    Repeater {
                        model: [
                            { icon: "favorite", tip: "点赞", name: "likeButton" },
                            { icon: "card_giftcard", tip: "送礼物", name: "giftButton" },
                            { icon: "group", tip: "连麦", name: "micButton" },
                            { icon: "emoji_events", tip: "本场贡献榜", name: "rankButton" },
                            { icon: "send", tip: "发送", name: "sendButton" }
                        ]
                        delegate: RoundIconButton {
                            required property var modelData
                            required property int index
                            objectName: modelData.name
                            diameter: 36
                            icon: modelData.icon
                            iconColor: index === 0 || index === 4 ? AppTheme.accent : AppTheme.textPrimary
                            tooltip: modelData.tip
                            onClicked: {
                                switch (index) {
                                case 0: room._sendLike(); break
                                case 1: room._openGiftPanel(); break
                                case 2: room._openMicPanel(); break
                                case 3: room._openRankSheet(); break
                                case 4: room._sendChat(); break
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
