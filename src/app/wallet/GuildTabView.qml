import QtQuick
import QtQuick.Layouts
import Corvane

// "公会": the user's guild (or the way to found one) and every guild, each
// with "加入" unless it is the user's own.
Item {
    id: view
    objectName: "guildTab"
    property alias tab: theTab

    GuildTab {
        id: theTab
    }

    // Tab and Shift+Tab between the rows' buttons. Rows are built as they
    // scroll into view, so the next one is brought in before it takes the
    // focus; false when there is no further row with a button.
    function focusJoin(from, step) {
        const list = body.list
        for (let i = from + step; i >= 0 && i < list.count; i += step) {
            list.positionViewAtIndex(i, ListView.Contain)
            const row = list.itemAtIndex(i)
            if (row && row.joinButton && row.joinButton.visible) {
                row.joinButton.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
        }
        return false
    }

    CommerceTabList {
        id: body
        anchors.fill: parent
        tab: theTab
        model: theTab.guilds

        header: Component {
            Item {
                width: body.width
                height: cards.implicitHeight + 26

                ColumnLayout {
                    id: cards
                    width: body.contentWidth
                    x: (parent.width - width) / 2
                    y: 14
                    spacing: 14

                    SectionTitle {
                        Layout.fillWidth: true
                        title: "我的公会"
                    }

                    // 1a. No guild yet.
                    SoftCard {
                        objectName: "noGuildCard"
                        Layout.fillWidth: true
                        visible: !theTab.hasGuild

                        ColumnLayout {
                            spacing: 12
                            Icon {
                                Layout.alignment: Qt.AlignHCenter
                                Layout.topMargin: 6
                                name: "groups"
                                size: 56
                                color: AppTheme.textHint
                            }
                            AppText {
                                Layout.alignment: Qt.AlignHCenter
                                text: "尚未加入公会"
                                role: AppText.BodyLarge
                                color: AppTheme.textSecondary
                            }
                            GradientButton {
                                id: createButton
                                objectName: "createGuildButton"
                                Layout.fillWidth: true
                                implicitHeight: 50
                                label: "创建公会"
                                onClicked: theTab.createGuild()
                                onActiveFocusChanged: if (activeFocus) body.reveal(createButton)
                            }
                        }
                    }

                    // 1b. The user's guild.
                    SoftCard {
                        objectName: "myGuildCard"
                        Layout.fillWidth: true
                        visible: theTab.hasGuild

                        ColumnLayout {
                            spacing: 10
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 12
                                ShieldTile {}
                                AppText {
                                    objectName: "myGuildName"
                                    Layout.fillWidth: true
                                    text: theTab.myGuildName
                                    role: AppText.TitleMedium
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                PillTag {
                                    objectName: "myGuildMembers"
                                    text: theTab.myGuildMembers
                                    color: AppTheme.secondary
                                }
                            }
                            AppText {
                                objectName: "myGuildDescription"
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: theTab.myGuildDescription
                                role: AppText.BodyMedium
                                color: AppTheme.textSecondary
                                wrapMode: Text.Wrap
                                maximumLineCount: 6
                                elide: Text.ElideRight
                            }
                            CommerceTextButton {
                                id: leaveButton
                                objectName: "leaveGuildButton"
                                Layout.alignment: Qt.AlignRight
                                icon: "logout"
                                label: "退出公会"
                                color: AppTheme.alert
                                onClicked: theTab.leave()
                                onActiveFocusChanged: if (activeFocus) body.reveal(leaveButton)
                            }
                        }
                    }

                    SectionTitle {
                        Layout.fillWidth: true
                        title: "公会列表"
                    }
                }
            }
        }

        delegate: SoftCard {
            id: row
            required property int index
            required property string guildId
            required property string name
            required property string subtitle
            required property bool joined
            readonly property Item joinButton: joinButton
            objectName: "guildRow" + index
            x: (body.width - width) / 2
            width: body.contentWidth
            padding: 14

            RowLayout {
                spacing: 12
                ShieldTile {}
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    AppText {
                        objectName: "guildName"
                        Layout.fillWidth: true
                        text: row.name
                        role: AppText.BodyLarge
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        objectName: "guildSubtitle"
                        Layout.fillWidth: true
                        text: row.subtitle
                        role: AppText.BodySmall
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                PillTag {
                    objectName: "joinedChip"
                    visible: row.joined
                    text: "已加入"
                    color: AppTheme.success
                }
                CommerceTextButton {
                    id: joinButton
                    objectName: "joinButton"
                    visible: !row.joined
                    label: "加入"
                    onClicked: theTab.join(row.index)
                    onActiveFocusChanged: if (activeFocus) body.list.positionViewAtIndex(row.index, ListView.Contain)
                    Keys.onTabPressed: event => { event.accepted = view.focusJoin(row.index, 1) }
                    Keys.onBacktabPressed: event => { event.accepted = view.focusJoin(row.index, -1) }
                }
            }
        }

        footer: Component {
            Item {
                width: body.width
                height: listStatus.height + 24
                StatusView {
                    id: listStatus
                    objectName: "noGuilds"
                    x: (parent.width - width) / 2
                    width: body.contentWidth
                    height: theTab.load.empty ? 56 : 0
                    load: theTab.load
                    emptyText: "暂无公会"
                }
            }
        }
    }

    component ShieldTile: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: 12
        color: AppTheme.softPink
        Icon {
            anchors.centerIn: parent
            name: "shield"
            size: 22
            color: AppTheme.accent
        }
    }
}
