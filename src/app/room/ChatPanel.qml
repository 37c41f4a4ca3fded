import QtQuick
import QtQuick.Controls
import Corvane

// The room's chat lines: gift boxes, grey system lines and chat boxes. It
// follows the newest line whenever the number of lines changed at a render,
// so a reader who scrolled up stays put while the count holds.
Item {
    id: panel
    // A ChatLines model owned by the live room.
    property ChatLines lines: null
    // Lines at the previous render.
    property int renderedCount: 0
    readonly property alias list: list

    function rendered() {
        if (!lines)
            return
        if (lines.count !== renderedCount)
            followTimer.restart()
        renderedCount = lines.count
    }

    Connections {
        target: panel.lines
        function onRendered() { panel.rendered() }
    }

    // After the frame has been laid out.
    Timer {
        id: followTimer
        interval: 0
        onTriggered: {
            if (!panel.visible || list.count === 0)
                return
            // The end as the list itself places it (delegates there made and
            // measured), then an eased scroll from where the reader was.
            const from = list.contentY
            list.positionViewAtEnd()
            const to = list.contentY
            list.contentY = from
            scroll.from = from
            scroll.to = to
            scroll.restart()
        }
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 220
        easing.type: Easing.OutCubic
        onFinished: list.positionViewAtEnd()
    }

    Column {
        objectName: "chatEmpty"
        anchors.centerIn: parent
        spacing: 8
        visible: !panel.lines || panel.lines.count === 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "chat_bubble_outline"
            size: 34
            color: AppTheme.textHint
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "还没有消息，来说第一句吧"
            role: AppText.BodySmall
        }
    }

    ListView {
        id: list
        objectName: "chatList"
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        spacing: 8
        model: panel.lines
        visible: count > 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Loader {
            required property string kind
            required property string content
            required property string giftText
            required property string richText
            width: ListView.view.width
            sourceComponent: kind === "gift" ? giftLine : kind === "system" ? systemLine : chatLine

            Component {
                id: giftLine
                Rectangle {
                    objectName: "giftLine"
                    width: parent ? parent.width : 0
                    height: giftRow.implicitHeight + 14
                    radius: 10
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppTheme.giftLineStart }
                        GradientStop { position: 1; color: AppTheme.giftLineEnd }
                    }
                    Row {
                        id: giftRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        width: parent.width - 20
                        spacing: 6
                        Icon {
                            name: "card_giftcard"
                            size: 16
                            color: AppTheme.gold
                        }
                        AppText {
                            width: parent.width - 22
                            text: giftText
                            wrapMode: Text.Wrap
                            role: AppText.BodyMedium
                            font.bold: true
                            color: AppTheme.goldText
                        }
                    }
                }
            }
            Component {
                id: systemLine
                AppText {
                    objectName: "systemLine"
                    width: parent ? parent.width : 0
                    text: content
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    role: AppText.Caption
                }
            }
            Component {
                id: chatLine
                Rectangle {
                    objectName: "chatLine"
                    width: parent ? parent.width : 0
                    height: chatText.implicitHeight + 14
                    radius: 10
                    color: AppTheme.softFill
                    AppText {
                        id: chatText
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 20
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        role: AppText.BodyMedium
                        text: richText
                    }
                }
            }
        }
    }
}
