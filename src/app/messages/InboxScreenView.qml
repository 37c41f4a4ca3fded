import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The "消息" tab: notifications with their kind filter, and the private
// conversations. Each segment is one list under the header that can be
// pulled down to refresh; only the cards on view are built, so a thousand
// entries scroll as smoothly as ten.
Item {
    id: view
    objectName: "inboxView"
    property QtObject screen: inbox
    // The shell's badge re-count.
    signal refreshUnread()

    readonly property real contentWidth: Math.min(720, width - 32)

    InboxScreen {
        id: inbox
        onRefreshUnread: view.refreshUnread()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    readonly property var filters: [
        { key: "all", label: "全部" },
        { key: "follow", label: "新粉丝" },
        { key: "gift", label: "礼物" },
        { key: "live", label: "开播" }
    ]

    // The kind of a notification: icon, colour and the soft fill behind it.
    function kindStyle(kind) {
        switch (kind) {
        case "follow": return { icon: "person_add", color: AppTheme.success }
        case "gift": return { icon: "card_giftcard", color: AppTheme.amber }
        case "live": return { icon: "live_tv", color: AppTheme.accent }
        default: return { icon: "notifications", color: AppTheme.secondary }
        }
    }

    // The header stays in place above the list: its controls stay in reach
    // of the keyboard however far the list has scrolled.
    Column {
        id: top
        objectName: "inboxHeader"
        x: (parent.width - width) / 2
        width: view.contentWidth
        spacing: 14
        Item { width: 1; height: 4 }
        InboxHeader { width: parent.width }
        SegmentSwitch { width: parent.width }
        FilterChips {
            visible: inbox.segment === 0
            width: parent.width
        }
        Item { width: 1; height: 0 }
    }

    InboxList {
        id: notificationList
        objectName: "notificationList"
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: inbox.segment === 0
        model: inbox.notifications
        load: inbox.notificationLoad
        emptyIcon: "notifications_none"
        emptyTitle: "还没有通知"
        emptyText: "关注、礼物和开播提醒会出现在这里"
        onActivated: row => inbox.openNotification(row)
        delegate: NotificationCard {}
    }

    InboxList {
        id: conversationList
        objectName: "conversationList"
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: inbox.segment === 1
        model: inbox.conversations
        load: inbox.conversationLoad
        emptyIcon: "chat_bubble_outline"
        emptyTitle: "还没有私聊"
        emptyText: "在直播间点右上角私信按钮，就能和主播聊起来"
        onActivated: row => inbox.openConversation(row)
        delegate: ConversationCard {}
    }

    // One segment's list: its status (spinner, empty state) and the cards,
    // pulled down to refresh. Up and Down move between cards, Enter opens one.
    component InboxList: ListView {
        id: list
        property LoadState load
        property string emptyIcon
        property string emptyTitle
        property string emptyText
        signal activated(int row)

        clip: true
        spacing: 10
        ScrollBar.vertical: ScrollBar {}
        activeFocusOnTab: true
        keyNavigationEnabled: true
        currentIndex: -1
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && list.currentIndex >= 0) {
                event.accepted = true
                list.activated(list.currentIndex)
            }
        }
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

        header: Component { StatusView {
            objectName: "inboxStatus"
            x: (list.width - width) / 2
            width: view.contentWidth
            height: implicitHeight
            load: list.load
            emptyIcon: list.emptyIcon
            emptyTitle: list.emptyTitle
            emptyText: list.emptyText
        } }
        // Clear of the home shell's bottom bar.
        footer: Component { Item { width: 1; height: 110 } }

        PullToRefresh {
            flickable: list
            refreshing: inbox.refreshing
            onTriggered: inbox.pullToRefresh()
        }
    }

    component InboxHeader: Item {
        implicitHeight: 52
        Column {
            anchors.left: parent.left
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText {
                text: "消息"
                role: AppText.HeadlineMedium
            }
            AppText {
                width: parent.width
                text: "不错过每一次互动"
                role: AppText.BodySmall
                elide: Text.ElideRight
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Rectangle {
                objectName: "unreadPill"
                visible: inbox.unreadTotal > 0
                anchors.verticalCenter: parent.verticalCenter
                height: 26
                width: pillText.implicitWidth + 20
                radius: 13
                color: AppTheme.withAlpha(AppTheme.accent, 0.12)
                AppText {
                    id: pillText
                    objectName: "unreadPillText"
                    anchors.centerIn: parent
                    text: inbox.unreadTotal + " 条未读"
                    role: AppText.BodySmall
                    font.bold: true
                    color: AppTheme.accent
                }
            }
            Rectangle {
                id: markAll
                objectName: "markAllRead"
                visible: inbox.segment === 0 && inbox.unreadTotal > 0
                anchors.verticalCenter: parent.verticalCenter
                height: 30
                width: markText.implicitWidth + 24
                radius: 15
                color: markArea.pressed ? AppTheme.softFill : "white"
                border.color: AppTheme.hairline
                border.width: 1
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "全部已读"
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        inbox.markAllRead()
                    }
                }
                AppText {
                    id: markText
                    anchors.centerIn: parent
                    text: "全部已读"
                    role: AppText.BodySmall
                    color: AppTheme.textPrimary
                }
                MouseArea {
                    id: markArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: inbox.markAllRead()
                }
                FocusRing { shown: markAll.activeFocus; radius: 17 }
            }
        }
    }

    // Two equal halves; the active one is raised white.
    component SegmentSwitch: Rectangle {
        implicitHeight: 44
        radius: 14
        color: AppTheme.softFill
        Row {
            anchors.fill: parent
            anchors.margins: 4
            Repeater {
                model: [{ label: "通知", icon: "notifications" }, { label: "私聊", icon: "chat" }]
                delegate: Rectangle {
                    id: half
                    required property int index
                    required property var modelData
                    readonly property bool active: inbox.segment === index
                    objectName: "segment" + index
                    width: parent.width / 2
                    height: parent.height
                    radius: 11
                    color: active ? "white" : "transparent"
                    layer.enabled: active && GraphicsInfo.api !== GraphicsInfo.Software
                    layer.effect: ShadowEffect { blur: 8; color: AppTheme.withAlpha(AppTheme.textPrimary, 0.08) }
                    activeFocusOnTab: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            inbox.setSegment(index)
                        }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: half.modelData.icon
                            size: 18
                            color: half.active ? AppTheme.accent : AppTheme.textSecondary
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: half.modelData.label
                            role: AppText.BodyMedium
                            font.bold: half.active
                            color: half.active ? AppTheme.textPrimary : AppTheme.textSecondary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: inbox.setSegment(half.index)
                    }
                    FocusRing { shown: half.activeFocus; radius: 13 }
                }
            }
        }
    }

    component FilterChips: Flickable {
        implicitHeight: 34
        contentWidth: chipRow.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: chipRow
            height: parent.height
            spacing: 8
            leftPadding: 3
            rightPadding: 3
            Repeater {
                model: view.filters
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool current: inbox.filter === modelData.key
                    objectName: "filter_" + modelData.key
                    anchors.verticalCenter: parent.verticalCenter
                    height: 30
                    width: chipText.implicitWidth + 28
                    radius: 15
                    color: current ? AppTheme.accent : "white"
                    border.color: current ? AppTheme.accent : AppTheme.hairline
                    border.width: 1
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            inbox.setFilter(chip.modelData.key)
                        }
                    }
                    AppText {
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        role: AppText.BodySmall
                        font.bold: chip.current
                        color: chip.current ? "white" : AppTheme.textPrimary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: inbox.setFilter(chip.modelData.key)
                    }
                    FocusRing { shown: chip.activeFocus; radius: 17 }
                }
            }
        }
    }

    component NotificationCard: SoftCard {
        id: card
        required property int index
        required property string kind
        required property string title
        required property string body
        required property bool read
        required property var createdAt
        readonly property var style: view.kindStyle(kind)
        objectName: "notification" + index
        x: (ListView.view.width - width) / 2
        width: view.contentWidth
        padding: 14
        actionable: true
        onClicked: inbox.openNotification(index)

        RowLayout {
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                radius: 14
                color: AppTheme.withAlpha(card.style.color, 0.14)
                Icon {
                    anchors.centerIn: parent
                    name: card.style.icon
                    size: 22
                    color: card.style.color
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AppText {
                        objectName: "notificationTitle"
                        Layout.fillWidth: true
                        text: card.title
                        role: AppText.BodyLarge
                        font.bold: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        text: AppTheme.timeAgoAt(card.createdAt)
                        role: AppText.Caption
                    }
                }
                AppText {
                    objectName: "notificationBody"
                    Layout.fillWidth: true
                    visible: card.body !== ""
                    text: card.body
                    role: AppText.BodyMedium
                    color: AppTheme.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                objectName: "unreadDot"
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
                radius: 4
                color: AppTheme.accent
                visible: !card.read
            }
        }
        FocusRing { shown: card.ListView.isCurrentItem && card.ListView.view.activeFocus; radius: AppTheme.cardRadius + 3 }
    }

    component ConversationCard: SoftCard {
        id: card
        required property int index
        required property string nickname
        required property string avatarUrl
        required property string lastContent
        required property var lastCreatedAt
        required property real unread
        objectName: "conversation" + index
        x: (ListView.view.width - width) / 2
        width: view.contentWidth
        padding: 14
        actionable: true
        onClicked: inbox.openConversation(index)

        RowLayout {
            spacing: 12
            BadgeCount {
                objectName: "conversationBadge"
                count: card.unread
                AppAvatar {
                    size: 46
                    imageUrl: card.avatarUrl
                    name: card.nickname
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AppText {
                        objectName: "conversationName"
                        Layout.fillWidth: true
                        text: card.nickname
                        role: AppText.BodyLarge
                        font.bold: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        text: AppTheme.timeAgoAt(card.lastCreatedAt)
                        role: AppText.Caption
                    }
                }
                AppText {
                    objectName: "conversationLast"
                    Layout.fillWidth: true
                    text: card.lastContent
                    role: AppText.BodyMedium
                    color: card.unread >= 1 ? AppTheme.textPrimary : AppTheme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Icon {
                name: "chevron_right"
                size: 20
                color: AppTheme.textHint
            }
        }
        FocusRing { shown: card.ListView.isCurrentItem && card.ListView.view.activeFocus; radius: AppTheme.cardRadius + 3 }
    }
}
