import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// The host's console, opened by the home shell's go-live button: the upgrade
// page for a viewer; for a host the room, the picture source, the broadcast's
// state and statistics, the push address and key, and the action button.
AppPage {
    id: page
    objectName: "streamSetupView"
    title: console_.isStreamer ? "开播设置" : "成为主播"
    screen: StreamSetupScreen {
        id: console_
    }

    header: PageHeader {
        title: page.title
        onBack: page.back()

        titleAccessory: [
            LiveBadge {
                objectName: "liveBadge"
                visible: console_.isStreamer && console_.live
            }
        ]
    }

    // The banner shown while the user is not real-name verified.
    component RealNameBanner: Rectangle {
        id: banner
        objectName: "realNameBanner"
        implicitHeight: bannerRow.implicitHeight + 24
        radius: 14
        color: AppTheme.withAlpha(AppTheme.amber, 0.12)

        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 8
            spacing: 10
            Icon {
                name: "gpp_maybe"
                size: 20
                color: AppTheme.amber
            }
            AppText {
                Layout.fillWidth: true
                text: "开播前需完成实名认证"
                role: AppText.BodyMedium
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Button {
                id: goVerify
                objectName: "goVerify"
                flat: true
                text: "去认证"
                contentItem: AppText {
                    text: goVerify.text
                    color: AppTheme.amber
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: console_.openRealName()
                Keys.onReturnPressed: console_.openRealName()
                Keys.onEnterPressed: console_.openRealName()
                FocusRing {
                    shown: goVerify.activeFocus
                    radius: 8
                }
            }
        }
    }

    // A chip choosing the picture source; filled when chosen.
    component SourceChip: Rectangle {
        id: chip
        required property string label
        required property int value
        readonly property bool selected: console_.source === value
        objectName: "sourceChip_" + value
        implicitWidth: chipText.implicitWidth + 32
        implicitHeight: 34
        radius: 17
        color: selected ? AppTheme.accent : "white"
        border.color: selected ? AppTheme.accent : AppTheme.hairline
        border.width: 1
        opacity: console_.pushing && !selected ? 0.5 : 1
        activeFocusOnTab: !console_.pushing
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: selected
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                console_.source = chip.value
                event.accepted = true
            }
        }

        AppText {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.selected ? "white" : AppTheme.textPrimary
            font.pixelSize: AppTheme.chipLabelSize
            font.weight: AppTheme.chipLabelWeight
        }
        MouseArea {
            anchors.fill: parent
            enabled: !console_.pushing
            cursorShape: Qt.PointingHandCursor
            onClicked: console_.source = chip.value
        }
        FocusRing {
            shown: chip.activeFocus
            radius: chip.radius
        }
    }

    // One statistics tile.
    component StatTile: Rectangle {
        id: tile
        required property string label
        required property string value
        property string tileName
        Layout.fillWidth: true
        implicitHeight: 64
        radius: 12
        color: AppTheme.softFill
        Column {
            anchors.centerIn: parent
            spacing: 4
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.label
                role: AppText.Caption
            }
            AppText {
                objectName: tile.tileName
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.value
                font.pixelSize: 16
                font.weight: Font.Bold
            }
        }
    }

    // A text the user can select and copy.
    component CopyableText: TextEdit {
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        activeFocusOnTab: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAnywhere
        color: AppTheme.textPrimary
        selectionColor: AppTheme.accent
        selectedTextColor: "white"
        font.pixelSize: 13
        font.family: "monospace"
    }

    // The upgrade page, for a user who is not a host yet.
    Flickable {
        id: upgradePage
        objectName: "upgradePage"
        anchors.fill: parent
        visible: !console_.isStreamer
        contentWidth: width
        contentHeight: Math.max(height, upgradeColumn.implicitHeight + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: upgradeColumn
            width: Math.min(440, upgradePage.width - 40)
            x: (upgradePage.width - width) / 2
            y: Math.max(32, (upgradePage.height - implicitHeight) / 2 - 24)
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 104
                implicitHeight: 104
                radius: 52
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.brandStart }
                    GradientStop { position: 1; color: AppTheme.brandEnd }
                }
                Icon {
                    anchors.centerIn: parent
                    name: "videocam"
                    size: 54
                    color: "white"
                }
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: "开启你的直播之路"
                role: AppText.HeadlineMedium
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "升级为主播后即可创建直播间、一键推流开播"
                role: AppText.BodyMedium
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
            RealNameBanner {
                Layout.fillWidth: true
                visible: !console_.realNameVerified
            }
            GradientButton {
                objectName: "upgradeButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 50
                icon: "rocket_launch"
                label: "立即升级为主播"
                busy: console_.saving
                onClicked: console_.upgrade()
            }
        }
    }

    // The set-up page, for a host.
    Flickable {
        id: flick
        objectName: "setupPage"
        anchors.fill: parent
        visible: console_.isStreamer
        contentWidth: width
        contentHeight: column.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(720, flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 14

            // 2. What this page is for.
            Rectangle {
                objectName: "consoleHeader"
                width: parent.width
                height: headerColumn.implicitHeight + 36
                radius: AppTheme.cardRadius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.brandStart }
                    GradientStop { position: 1; color: AppTheme.brandEnd }
                }
                RowLayout {
                    id: headerColumn
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 14
                    Icon {
                        name: "live_tv"
                        size: 34
                        color: "white"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        AppText {
                            text: "开播控制台"
                            role: AppText.TitleLarge
                            color: "white"
                        }
                        AppText {
                            Layout.fillWidth: true
                            text: "配置直播间，然后一键开始推流"
                            role: AppText.BodyMedium
                            color: AppTheme.withAlpha("white", 0.9)
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            // 3. Real-name verification still missing.
            RealNameBanner {
                width: parent.width
                visible: !console_.realNameVerified
            }

            // 4.-5. The room.
            SectionTitle {
                width: parent.width
                title: "直播间信息"
                icon: "edit_note"
            }
            StatusView {
                objectName: "myRoomStatus"
                width: parent.width
                height: implicitHeight
                load: console_.load
            }
            SoftCard {
                objectName: "roomCard"
                width: parent.width
                padding: 18
                visible: console_.load.ready

                Column {
                    spacing: 14
                    AuthField {
                        id: titleField
                        objectName: "titleField"
                        width: parent.width
                        label: "直播标题"
                        hint: "给直播间起个吸引人的标题"
                        icon: "title"
                        text: console_.title
                        onEdited: text => console_.title = text
                        onAccepted: categoryField.input.forceActiveFocus()
                    }
                    AuthField {
                        id: categoryField
                        objectName: "categoryField"
                        width: parent.width
                        label: "分类"
                        icon: "category"
                        text: console_.category
                        onEdited: text => console_.category = text
                        onAccepted: console_.save()
                    }
                    GradientButton {
                        objectName: "saveButton"
                        width: parent.width
                        implicitHeight: 46
                        icon: console_.hasRoom ? "save" : "add_circle_outline"
                        label: console_.saveLabel
                        busy: console_.saving
                        enabled: !console_.pushing
                        onClicked: console_.save()
                    }
                }
            }

            // 6. The broadcast, once there is a room.
            Column {
                objectName: "streamSection"
                width: parent.width
                spacing: 14
                visible: console_.hasRoom

                SectionTitle {
                    width: parent.width
                    title: "推流设置"
                    subtitle: "推流地址由服务端下发"
                    icon: "settings_input_antenna"
                }

                SoftCard {
                    objectName: "streamCard"
                    width: parent.width
                    padding: 18

                    Column {
                        spacing: 14

                        AppText {
                            text: "画面来源"
                            role: AppText.BodyMedium
                            font.weight: Font.DemiBold
                            color: AppTheme.textSecondary
                        }
                        Flow {
                            width: parent.width
                            spacing: 10
                            SourceChip { label: "屏幕"; value: Stream.StreamSource.screen }
                            SourceChip { label: "摄像头"; value: Stream.StreamSource.camera }
                            SourceChip { label: "测试画面"; value: Stream.StreamSource.testPattern }
                        }

                        Rectangle {
                            width: parent.width
                            height: AppTheme.dividerThickness
                            color: AppTheme.hairline
                        }

                        RowLayout {
                            width: parent.width
                            AppText {
                                Layout.fillWidth: true
                                text: "推流状态"
                                role: AppText.TitleMedium
                            }
                            Rectangle {
                                objectName: "statusChip"
                                implicitWidth: statusChipText.implicitWidth + 20
                                implicitHeight: 24
                                radius: 12
                                color: AppTheme.withAlpha(console_.statusColor, 0.12)
                                AppText {
                                    id: statusChipText
                                    objectName: "statusChipText"
                                    anchors.centerIn: parent
                                    text: console_.statusText
                                    color: console_.statusColor
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                }
                            }
                        }

                        RowLayout {
                            objectName: "statTiles"
                            width: parent.width
                            spacing: 10
                            visible: console_.pushing
                            StatTile { label: "时长"; value: console_.durationText; tileName: "durationTile" }
                            StatTile { label: "帧率"; value: console_.fpsText; tileName: "fpsTile" }
                            StatTile { label: "码率"; value: console_.bitrateText; tileName: "bitrateTile" }
                        }

                        StatusView {
                            objectName: "keyStatus"
                            width: parent.width
                            height: implicitHeight
                            load: console_.keyLoad
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            visible: console_.keyLoad.ready
                            AppText {
                                text: "推流地址 (RTMP)"
                                role: AppText.BodySmall
                            }
                            CopyableText {
                                objectName: "pushAddress"
                                width: parent.width
                                text: console_.pushAddressText
                            }
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            visible: console_.keyLoad.ready
                            AppText {
                                text: "推流密钥（请勿泄露）"
                                role: AppText.BodySmall
                            }
                            CopyableText {
                                objectName: "streamKey"
                                width: parent.width
                                text: console_.streamKeyText
                            }
                        }
                        AppText {
                            width: parent.width
                            text: "也可以把以上信息填入 OBS 等第三方推流软件。"
                            role: AppText.Caption
                            color: AppTheme.textHint
                            wrapMode: Text.Wrap
                        }
                    }
                }

                GradientButton {
                    objectName: "actionButton"
                    width: parent.width
                    implicitHeight: 52
                    label: console_.actionLabel
                    icon: console_.action === StreamSetupScreen.Stop ? "stop_circle"
                        : console_.action === StreamSetupScreen.RealName ? "verified_user" : "play_circle"
                    gradientColors: console_.action === StreamSetupScreen.Stop ? AppTheme.alertGradient
                        : console_.action === StreamSetupScreen.RealName ? AppTheme.amberGradient
                        : AppTheme.brandGradient
                    busy: console_.action === StreamSetupScreen.Preparing
                    enabled: console_.action !== StreamSetupScreen.Preparing
                    onClicked: console_.act()
                }
            }
        }
    }
}
