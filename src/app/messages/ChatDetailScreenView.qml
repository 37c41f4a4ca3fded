import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// One private conversation: the peer in the title bar, the messages as
// bubbles (own on the right, the peer's on the left after their avatar) and
// the input bar. Everything the users wrote is plain text.
AppPage {
    id: page
    objectName: "chatDetailView"
    screen: ChatDetailScreen {
        id: chat
    }

    // The root hands the focus to the page as it opens (and back after a
    // sheet or dialog); the page passes it on to the input.
    onActiveFocusChanged: if (activeFocus) input.forceActiveFocus()

    header: Item {
        objectName: "titleBar"
        implicitHeight: AppTheme.headerHeight

        PageHeader {
            anchors.fill: parent
            onBack: page.back()
        }
        Row {
            objectName: "peerTitle"
            x: 56
            width: parent.width - x - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            AppAvatar {
                objectName: "peerAvatar"
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                imageUrl: chat.peerAvatarUrl
                name: chat.peerName
            }
            AppText {
                objectName: "peerName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44
                text: chat.peerName
                elide: Text.ElideRight
                maximumLineCount: 1
                role: AppText.TitleMedium
            }
        }
    }

    StatusView {
        objectName: "historyStatus"
        anchors.centerIn: list
        width: Math.min(320, parent.width - 40)
        height: implicitHeight
        load: chat.load
        emptyItem.objectName: "conversationEmpty"
        emptyIcon: "waving_hand"
        emptyTitle: "打个招呼吧"
        emptyText: "发一条消息，开启你们的对话"
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: inputBar.top
        // Space above the first and below the last message as list items:
        // positionViewAtEnd() brings the footer into view, not a margin.
        header: Item { height: 16 }
        footer: Item { height: 16 }
        leftMargin: 14
        rightMargin: 14
        clip: true
        spacing: 12
        model: chat.messages
        visible: chat.load.ready
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: message
            required property string senderId
            required property string senderNickname
            required property string senderAvatarUrl
            required property string content
            required property string timeLabel
            // Nobody signed in: every message is the peer's.
            readonly property bool own: chat.myId !== "" && senderId === chat.myId
            readonly property real avatarSpace: 30 + 8

            objectName: own ? "ownMessage" : "peerMessage"
            width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
            height: column.height

            AppAvatar {
                visible: !message.own
                size: 30
                imageUrl: message.senderAvatarUrl
                name: message.senderNickname
            }

            Column {
                id: column
                x: message.own ? message.width - width : message.avatarSpace
                width: bubble.width
                spacing: 4

                Item {
                    id: bubble
                    objectName: "bubble"
                    readonly property real padX: 14
                    readonly property real padY: 10
                    readonly property real maxWidth: Math.min(260, message.width - message.avatarSpace)
                    width: Math.min(bodyText.implicitWidth, maxWidth - 2 * padX) + 2 * padX
                    height: bodyText.height + 2 * padY

                    GradientRect {
                        objectName: "bubbleFace"
                        anchors.fill: parent
                        radius: 15
                        bottomRightRadius: message.own ? 4 : -1
                        bottomLeftRadius: message.own ? -1 : 4
                        colors: message.own ? AppTheme.brandGradient : [Qt.rgba(1, 1, 1, 1)]
                        borderColor: message.own ? "transparent" : AppTheme.hairline
                        borderWidth: message.own ? 0 : 1
                        layer.enabled: !message.own && GraphicsInfo.api !== GraphicsInfo.Software
                        layer.effect: ShadowEffect {}
                    }
                    AppText {
                        id: bodyText
                        objectName: "messageText"
                        x: bubble.padX
                        y: bubble.padY
                        width: Math.min(implicitWidth, bubble.maxWidth - 2 * bubble.padX)
                        text: message.content
                        wrapMode: Text.Wrap
                        role: AppText.BodyLarge
                        lineHeight: 1.2
                        color: message.own ? "white" : AppTheme.textPrimary
                    }
                }

                AppText {
                    objectName: "timeLabel"
                    x: message.own ? parent.width - width : 0
                    text: message.timeLabel
                    role: AppText.Caption
                    color: AppTheme.textHint
                }
            }
        }
    }

    Connections {
        target: chat
        function onScrollToEndRequested() { followTimer.restart() }
    }

    // After the frame has been laid out.
    Timer {
        id: followTimer
        interval: 0
        onTriggered: {
            if (!list.visible || list.count === 0)
                return
            // The end as the list itself places it, then an eased scroll
            // from where the reader was; from far above (a long history just
            // loaded) the scroll covers the last screen only, so it neither
            // lays out every message on the way nor ends on stale estimates.
            scroll.stop()
            const from = list.contentY
            list.positionViewAtEnd()
            const to = list.contentY
            scroll.from = Math.max(from, to - list.height)
            scroll.to = to
            list.contentY = scroll.from
            scroll.start()
        }
    }

    NumberAnimation {
        id: scroll
        objectName: "scrollToEnd"
        target: list
        property: "contentY"
        duration: 200
        easing.type: Easing.OutCubic
        onFinished: list.positionViewAtEnd()
    }

    Rectangle {
        id: inputBar
        objectName: "inputBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 66
        color: "white"

        Rectangle {
            width: parent.width
            height: AppTheme.dividerThickness
            color: AppTheme.hairline
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10

            TextField {
                id: input
                objectName: "messageInput"
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                focus: true
                placeholderText: "发条消息…"
                placeholderTextColor: AppTheme.textHint
                color: AppTheme.textPrimary
                font.pixelSize: 14
                leftPadding: 14
                rightPadding: 14
                text: chat.input
                onTextEdited: chat.input = text
                onAccepted: chat.send()
                background: Rectangle {
                    radius: 14
                    color: AppTheme.softFill
                    border.width: input.activeFocus ? 1.5 : 0
                    border.color: AppTheme.accent
                }
            }

            GradientButton {
                objectName: "sendButton"
                Layout.fillWidth: false
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                icon: "send"
                busy: chat.sending
                Accessible.name: "发送"
                onClicked: chat.send()
            }
        }
    }
}
