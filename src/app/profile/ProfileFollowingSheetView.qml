import QtQuick
import QtQuick.Controls
import Corvane

// "我的关注": the hosts the user follows, from the profile's last load.
AppSheet {
    id: view
    objectName: "followingSheet"
    maxHeightRatio: 0.7
    readonly property QtObject profile: args.profile || null
    readonly property int rows: profile ? profile.following.count : 0
    // From the row count: the list only lays out rows that fit its height.
    implicitHeight: 56 + (rows === 0 ? 120 : rows * 64 + 8)

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        y: 4
        height: 40
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "我的关注"
            font.pixelSize: 17
            font.weight: Font.ExtraBold
        }
        AppText {
            objectName: "followingCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // The count of the profile's statistics, not the length of the list.
            text: (view.profile ? view.profile.followingCount : 0) + " 位"
            role: AppText.BodyMedium
            color: AppTheme.textSecondary
        }
    }

    AppText {
        objectName: "noFollowing"
        anchors.centerIn: parent
        visible: view.rows === 0
        text: "还没有关注任何人"
        role: AppText.BodyMedium
        color: AppTheme.textHint
    }

    ListView {
        id: list
        objectName: "followingList"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: view.rows > 0
        clip: true
        spacing: 8
        model: view.profile ? view.profile.following : null
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: host
            required property int index
            required property string nickname
            required property string avatarUrl
            required property bool isLive
            objectName: "followingRow" + index
            width: ListView.view.width
            height: 56
            radius: 14
            color: AppTheme.pageBackground
            AppAvatar {
                id: avatar
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                size: 38
                imageUrl: host.avatarUrl
                name: host.nickname
                online: host.isLive
            }
            AppText {
                anchors.left: avatar.right
                anchors.leftMargin: 10
                anchors.right: badge.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: host.nickname
                role: AppText.BodyLarge
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            LiveBadge {
                id: badge
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: host.isLive
            }
        }
    }
}
