import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The "我的" tab: identity and statistics, wallet, shortcuts, settings and
// sign-out, in one column that scrolls and can be pulled down to refresh.
Item {
    id: view
    objectName: "profileView"
    property QtObject screen: me
    // The shell's tab switch.
    signal switchTab(int index)

    readonly property real contentWidth: Math.min(720, width - 32)

    ProfileScreen {
        id: me
        onSwitchTab: index => view.switchTab(index)
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // Focused controls scroll clear of the bottom bar.
    PullToRefresh {
        id: pull
        flickable: scroller
        refreshing: me.refreshing
        revealTopMargin: 8
        revealBottomMargin: 110
        onTriggered: me.pullToRefresh()
    }

    Flickable {
        id: scroller
        objectName: "profileScroller"
        anchors.fill: parent
        visible: me.signedIn
        contentWidth: width
        contentHeight: column.height
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: view.contentWidth
            x: (scroller.width - width) / 2
            spacing: 16

            Item { width: 1; height: 2 }

            // 1. Who the user is.
            Rectangle {
                objectName: "headerCard"
                width: parent.width
                height: headerColumn.implicitHeight + 36
                radius: AppTheme.cardRadius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.brandGradient[0] }
                    GradientStop { position: 1; color: AppTheme.brandGradient[AppTheme.brandGradient.length - 1] }
                }

                ColumnLayout {
                    id: headerColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 18
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 14

                        Rectangle {
                            implicitWidth: 64
                            implicitHeight: 64
                            radius: 32
                            color: "white"
                            AppAvatar {
                                objectName: "profileAvatar"
                                anchors.centerIn: parent
                                size: 58
                                imageUrl: me.avatarUrl
                                name: me.nickname
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            AppText {
                                objectName: "profileNickname"
                                Layout.fillWidth: true
                                text: me.nickname
                                role: AppText.TitleLarge
                                color: "white"
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            AppText {
                                objectName: "profileShortId"
                                text: me.shortId
                                role: AppText.Caption
                                color: AppTheme.withAlpha(AppTheme.surface, 0.85)
                            }
                            Rectangle {
                                implicitWidth: roleText.implicitWidth + 16
                                implicitHeight: roleText.implicitHeight + 6
                                radius: height / 2
                                color: AppTheme.withAlpha(AppTheme.surface, 0.22)
                                AppText {
                                    id: roleText
                                    objectName: "profileRole"
                                    anchors.centerIn: parent
                                    text: me.roleLabel
                                    role: AppText.Caption
                                    color: "white"
                                    font.weight: Font.DemiBold
                                }
                            }
                        }

                        RoundIconButton {
                            objectName: "editButton"
                            Layout.alignment: Qt.AlignTop
                            icon: "edit"
                            tooltip: "编辑资料"
                            diameter: 36
                            background: AppTheme.withAlpha(AppTheme.surface, 0.25)
                            iconColor: "white"
                            onClicked: me.editProfile()
                        }
                    }

                    AppText {
                        objectName: "profileBio"
                        Layout.fillWidth: true
                        visible: me.bio !== ""
                        text: me.bio
                        role: AppText.BodyMedium
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }

                    Row {
                        id: statsRow
                        Layout.fillWidth: true
                        Repeater {
                            model: [
                                { value: String(me.followingCount), caption: "关注", name: "statFollowing" },
                                { value: String(me.followerCount), caption: "粉丝", name: "statFollowers" },
                                { value: me.contributionText, caption: "贡献值", name: "statContribution" }
                            ]
                            delegate: Column {
                                required property var modelData
                                width: statsRow.width / 3
                                spacing: 2
                                AppText {
                                    objectName: modelData.name
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.value
                                    role: AppText.HeadlineMedium
                                    color: "white"
                                    elide: Text.ElideRight
                                }
                                AppText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.caption
                                    role: AppText.Caption
                                    color: AppTheme.withAlpha(AppTheme.surface, 0.85)
                                }
                            }
                        }
                    }
                }
            }

            // 2. The wallet.
            SoftCard {
                objectName: "walletCard"
                width: parent.width
                shadow: true

                RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 14
                        color: AppTheme.softPink
                        Icon { anchors.centerIn: parent; name: "account_balance_wallet"; size: 24; color: AppTheme.accent }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        AppText { text: "我的余额"; role: AppText.BodySmall }
                        AppText {
                            objectName: "balanceText"
                            text: me.balanceText
                            role: AppText.HeadlineMedium
                        }
                        AppText {
                            objectName: "walletLine"
                            Layout.fillWidth: true
                            text: me.walletLine
                            role: AppText.BodySmall
                            elide: Text.ElideRight
                        }
                    }
                    GradientButton {
                        objectName: "rechargeButton"
                        implicitWidth: 96
                        implicitHeight: 38
                        label: "去充值"
                        onClicked: me.activate("recharge")
                    }
                }
            }

            // 3. Shortcuts.
            SectionTitle {
                width: parent.width
                title: "常用功能"
                icon: "apps"
            }
            SoftCard {
                width: parent.width
                padding: 12

                Grid {
                    id: featureGrid
                    objectName: "featureGrid"
                    columns: 4
                    rowSpacing: 10
                    readonly property real cellWidth: width / 4
                    Repeater {
                        model: me.features
                        delegate: Item {
                            id: cell
                            required property int index
                            required property string key
                            required property string icon
                            required property string label
                            required property string color
                            required property bool available
                            objectName: "feature_" + key
                            width: featureGrid.cellWidth
                            height: 86
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: label
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                    event.accepted = true
                                    me.activate(key)
                                }
                            }
                            onActiveFocusChanged: if (activeFocus) pull.reveal(cell)

                            Column {
                                anchors.centerIn: parent
                                spacing: 6
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 46
                                    height: 46
                                    radius: 15
                                    color: AppTheme.withAlpha(cell.color, 0.12)
                                    opacity: cell.available ? 1 : 0.55
                                    Icon { anchors.centerIn: parent; name: cell.icon; size: 24; color: cell.color }
                                }
                                AppText {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: Math.min(implicitWidth, featureGrid.cellWidth - 4)
                                    text: cell.label
                                    role: AppText.BodySmall
                                    color: cell.available ? AppTheme.textPrimary : AppTheme.textHint
                                    elide: Text.ElideRight
                                }
                            }
                            // Not in this build yet: said on the cell, and by a notice on a tap.
                            PillTag {
                                objectName: "comingSoon"
                                visible: !cell.available
                                anchors.top: parent.top
                                anchors.right: parent.right
                                anchors.rightMargin: 2
                                text: "即将上线"
                                color: AppTheme.textHint
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: me.activate(cell.key)
                            }
                            FocusRing { shown: cell.activeFocus; radius: 14 }
                        }
                    }
                }
            }

            // 4. Settings.
            SectionTitle {
                width: parent.width
                title: "设置"
                icon: "settings"
            }
            SoftCard {
                width: parent.width
                padding: 4

                Column {
                    id: settingsList
                    Repeater {
                        model: [
                            { key: "edit", icon: "edit", label: "编辑个人资料", page: "" },
                            { key: "realname", icon: "verified_user", label: "实名认证", page: "RealNameScreen" },
                            { key: "password", icon: "lock", label: "修改密码", page: "ChangePasswordScreen" },
                            { key: "compliance", icon: "gavel", label: "打赏合规设置", page: "ComplianceScreen" },
                            { key: "messages", icon: "notifications_none", label: "消息与通知", page: "" },
                            { key: "about", icon: "info_outline", label: "关于", page: "" }
                        ]
                        delegate: Item {
                            id: row
                            required property var modelData
                            required property int index
                            readonly property bool available: modelData.page === "" || me.pageAvailable(modelData.page)
                            objectName: "setting_" + modelData.key
                            width: settingsList.width
                            height: 52
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                    event.accepted = true
                                    me.activate(row.modelData.key)
                                }
                            }
                            onActiveFocusChanged: if (activeFocus) pull.reveal(row)

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 10
                                spacing: 12
                                Icon { name: row.modelData.icon; size: 22; color: AppTheme.textSecondary }
                                AppText {
                                    Layout.fillWidth: true
                                    text: row.modelData.label
                                    role: AppText.BodyLarge
                                    color: row.available ? AppTheme.textPrimary : AppTheme.textHint
                                }
                                PillTag {
                                    visible: !row.available
                                    text: "即将上线"
                                    color: AppTheme.textHint
                                }
                                Icon { name: "chevron_right"; size: 22; color: AppTheme.textHint }
                            }
                            Rectangle {
                                visible: row.index > 0
                                anchors.top: parent.top
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 48
                                height: AppTheme.dividerThickness
                                color: AppTheme.hairline
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: me.activate(row.modelData.key)
                            }
                            FocusRing { shown: row.activeFocus; radius: 10 }
                        }
                    }
                }
            }

            // 5. Sign-out.
            Item {
                width: parent.width
                height: 48
                Rectangle {
                    id: logoutButton
                    objectName: "logoutButton"
                    anchors.centerIn: parent
                    width: logoutRow.implicitWidth + 32
                    height: 40
                    radius: 20
                    color: logoutMouse.containsMouse ? AppTheme.withAlpha(AppTheme.accent, 0.08) : "transparent"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: "退出登录"
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            me.logout()
                        }
                    }
                    onActiveFocusChanged: if (activeFocus) pull.reveal(logoutButton)
                    Row {
                        id: logoutRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon { anchors.verticalCenter: parent.verticalCenter; name: "logout"; size: 20; color: AppTheme.accent }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "退出登录"
                            role: AppText.BodyLarge
                            color: AppTheme.accent
                            font.weight: Font.DemiBold
                        }
                    }
                    MouseArea {
                        id: logoutMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: me.logout()
                    }
                    FocusRing { shown: logoutButton.activeFocus; radius: 22 }
                }
            }

            // 6. Clear of the bottom bar.
            Item { width: 1; height: 110 }
        }
    }
}
