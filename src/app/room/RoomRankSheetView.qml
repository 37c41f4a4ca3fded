import QtQuick
import QtQuick.Controls
import Corvane

// The "本场贡献榜" bottom sheet.
AppSheet {
    id: view
    objectName: "rankSheetView"
    maxHeightRatio: 0.72
    screen: RoomRankSheet {
        id: sheet
    }
    implicitHeight: header.height + 16 + bodyHeight + 24
    readonly property real bodyHeight: sheet.load.ready ? rows.contentHeight : 160

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        y: 4
        height: 40
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                width: 32
                height: 32
                radius: 10
                gradient: Gradient {
                    GradientStop { position: 0; color: AppTheme.peach }
                    GradientStop { position: 1; color: AppTheme.coral }
                }
                Icon { anchors.centerIn: parent; name: "emoji_events"; size: 18; color: "white" }
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: "本场贡献榜"
                font.pixelSize: 17
                font.weight: Font.ExtraBold
                color: AppTheme.textPrimary
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ToolButton {
                objectName: "refresh"
                width: 36
                height: 36
                contentItem: Icon { name: "refresh"; size: 20; color: AppTheme.textSecondary }
                onClicked: sheet._load()
                ToolTip.visible: hovered
                ToolTip.text: "刷新"
            }
            ToolButton {
                objectName: "close"
                width: 36
                height: 36
                contentItem: Icon { name: "close"; size: 20; color: AppTheme.textSecondary }
                onClicked: view.dismiss()
                ToolTip.visible: hovered
                ToolTip.text: "关闭"
            }
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 12

        StatusView {
            objectName: "rankStatus"
            anchors.fill: parent
            load: sheet.load
            emptyText: "本场还没有人送礼，快来抢占榜一"
        }
        ListView {
            id: rows
            objectName: "rankRows"
            anchors.fill: parent
            visible: sheet.load.ready
            clip: true
            spacing: 8
            model: sheet.rows
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                id: row
                required property int index
                required property real rank
                required property string userId
                required property string nickname
                required property bool hasNickname
                required property string avatarUrl
                required property real starCoins
                readonly property bool own: sheet.signedIn && userId === sheet.myId
                objectName: "rankRow" + index
                width: ListView.view.width
                height: 54
                radius: 14
                color: own ? AppTheme.softPink : AppTheme.pageBackground
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    AppText {
                        width: 28
                        horizontalAlignment: Text.AlignHCenter
                        anchors.verticalCenter: parent.verticalCenter
                        objectName: "rankLabel"
                        text: sheet.rankLabel(row.rank)
                        font.pixelSize: row.rank >= 1 && row.rank <= 3 ? 20 : 14
                        font.bold: true
                        color: AppTheme.textSecondary
                    }
                    AppAvatar {
                        objectName: "rankAvatar"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 34
                        imageUrl: row.avatarUrl
                        name: sheet.avatarName(row.nickname, row.hasNickname)
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: rows.width - 10 - 28 - 34 - 30 - coins.implicitWidth - 14
                        objectName: "rankName"
                        text: sheet.displayName(row.nickname, row.hasNickname, row.own)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        font.bold: row.own
                        color: row.own ? AppTheme.accent : AppTheme.textPrimary
                    }
                }
                AppText {
                    id: coins
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "rankCoins"
                    text: AppTheme.starCoinLabel(row.starCoins)
                    font.pixelSize: 13
                    font.bold: true
                    color: AppTheme.gold
                }
            }
        }
    }
}
