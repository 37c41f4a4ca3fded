import QtQuick
import QtQuick.Layouts
import Corvane

// Every shared display element on one page, in its main variants.
Rectangle {
    id: page
    color: AppTheme.pageBackground
    width: 1280
    height: 800

    component Caption: AppText {
        color: AppTheme.textSecondary
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "组件一览"
        RoundIconButton {
            icon: "search"
            diameter: 36
            tooltip: "搜索"
        }
    }

    // Room cards.
    Column {
        id: cards
        x: 24
        y: header.height + 16
        width: 594
        spacing: 12

        SectionTitle {
            width: parent.width
            icon: "whatshot"
            title: "热门直播"
            subtitle: "RoomCard: 有封面 / 无封面, 直播中 / 未开播"
            actionText: "更多"
        }

        Grid {
            columns: 3
            columnSpacing: 12
            rowSpacing: 12

            Repeater {
                model: [
                    { id: "r1", title: "深夜电台 · 一起听歌", coverUrl: "", category: "音乐", status: "live", viewerCount: 12345, hostNickname: "小鹿", hostAvatarUrl: "/uploads/avatar-1.png" },
                    { id: "r2", title: "周末露营分享", coverUrl: "/uploads/cover-1.png", category: "户外", status: "offline", viewerCount: 87, hostNickname: "", hostAvatarUrl: "" },
                    { id: "room-1", title: "王者上分 冲冲冲", coverUrl: "/uploads/cover-2.png", category: "游戏", status: "live", viewerCount: 99999, hostNickname: "阿杰", hostAvatarUrl: "" },
                    { id: "4", title: "大写 LIVE 不算直播", coverUrl: "", category: "聊天", status: "LIVE", viewerCount: 0, hostNickname: "Mia", hostAvatarUrl: "" },
                    { id: "user-7", title: "封面加载失败时只显示渐变", coverUrl: "/uploads/missing.png", category: "", status: "live", viewerCount: 1000000, hostNickname: "星河", hostAvatarUrl: "/uploads/missing.png" },
                    { id: "r6", title: "一个非常非常长的直播间标题会被省略号截断显示", coverUrl: "", category: "才艺", status: "offline", viewerCount: 2400, hostNickname: "一个很长很长的主播昵称", hostAvatarUrl: "" }
                ]
                RoomCard {
                    required property var modelData
                    width: 190
                    height: 232
                    room: modelData
                }
            }
        }
    }

    // Soft cards under the room cards.
    Row {
        x: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 14

        SoftCard {
            width: 290
            shadow: true
            ColumnLayout {
                spacing: 8
                SectionTitle { icon: "account_balance_wallet"; title: "我的钱包"; actionText: "明细" }
                AppText { text: AppTheme.starCoinLabel(25000); font.pixelSize: 22; font.weight: Font.ExtraBold }
                Caption { text: "SoftCard · 阴影" }
            }
        }
        SoftCard {
            width: 290
            actionable: true
            ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 10
                    AppAvatar { size: 40; name: "小鹿"; online: true }
                    ColumnLayout {
                        spacing: 2
                        AppText { text: "小鹿"; role: AppText.BodyLarge; font.bold: true }
                        AppText { text: AppTheme.timeAgo("2024-01-02T10:00:00Z"); role: AppText.BodySmall }
                    }
                }
                Caption { text: "SoftCard · 可点击 (无阴影)" }
            }
        }
    }

    // Avatars, badges, tags, buttons, empty state.
    Column {
        x: 642
        y: header.height + 16
        width: 300
        spacing: 10

        Caption { text: "AppAvatar" }
        Row {
            spacing: 10
            AppAvatar { size: 48; name: "小鹿"; imageUrl: "/uploads/avatar-1.png"; online: true }
            AppAvatar { size: 48; name: "星河" }
            AppAvatar { size: 48; name: "  " }
            AppAvatar { size: 48; name: "Luna"; imageUrl: "/uploads/missing.png" }
            AppAvatar { size: 36; name: "阿杰"; online: true; anchors.verticalCenter: parent.verticalCenter }
            AppAvatar { size: 20; name: "Mia"; anchors.verticalCenter: parent.verticalCenter }
        }

        Caption { text: "BadgeCount 0 / 9 / 100 · RoundIconButton" }
        Row {
            spacing: 22
            topPadding: 6
            BadgeCount { count: 0; RoundIconButton { icon: "notifications_none" } }
            BadgeCount { count: 9; RoundIconButton { icon: "mail_outline" } }
            BadgeCount { count: 100; RoundIconButton { icon: "chat_bubble_outline" } }
            RoundIconButton { icon: "favorite"; iconColor: AppTheme.accent; background: AppTheme.softPink; diameter: 40 }
        }

        Caption { text: "LiveBadge · GlassPill · PillTag" }
        GradientRect {
            width: 300
            height: 40
            radius: 12
            colors: AppTheme.coverGradient("4")
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 10
                spacing: 8
                LiveBadge { anchors.verticalCenter: parent.verticalCenter }
                GlassPill { text: "未开播"; anchors.verticalCenter: parent.verticalCenter }
                GlassPill { icon: "visibility"; text: AppTheme.formatCount(12345); anchors.verticalCenter: parent.verticalCenter }
            }
        }
        Row {
            spacing: 8
            PillTag { text: "音乐" }
            PillTag { text: "热门"; color: AppTheme.accent }
            PillTag { text: "已认证"; color: AppTheme.success }
            PillTag { text: "自定义底色"; color: "white"; background: AppTheme.secondary }
        }

        Caption { text: "GradientButton · 可用 / 无操作 / 忙碌" }
        GradientButton { width: 300; label: "立即开播"; icon: "videocam" }
        Row {
            spacing: 12
            GradientButton { width: 144; label: "下一步"; enabled: false }
            GradientButton { width: 144; label: "提交"; busy: true }
        }
    }

    SoftCard {
        x: 642
        width: 300
        height: 226
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        EmptyState {
            icon: "live_tv"
            title: "暂无直播"
            message: "关注的主播开播后会出现在这里"
            actionLabel: "去发现"
        }
    }

    // Loading placeholders.
    Column {
        x: 966
        y: header.height + 16
        width: 290
        spacing: 10

        Caption { text: "SkeletonBox · RoomGridSkeleton" }
        SkeletonBox { width: 200; height: 13 }
        SkeletonBox { width: 130; height: 13 }
        SkeletonBox { width: 80; height: 11 }
        RoomGridSkeleton {
            width: 290
            columns: 2
        }
    }
}
