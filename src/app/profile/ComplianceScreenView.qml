import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// The compliance settings page: six cards in one column that scrolls, can be
// pulled down to refresh, and stays at most 720 wide, centred. Switches and
// chips show the screen's state and ask the screen to change it; they never
// flip on their own, so a refused change leaves them where the screen says.
AppPage {
    id: page
    objectName: "complianceView"
    title: "打赏合规设置"
    screen: ComplianceScreen {
        id: cs
    }

    header: PageHeader {
        title: page.title
        onBack: page.back()

        RoundIconButton {
            objectName: "refreshButton"
            icon: "refresh"
            diameter: 36
            tooltip: "刷新"
            onClicked: cs.refresh()
        }
    }

    StatusView {
        objectName: "pageStatus"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        height: implicitHeight
        load: cs.load
    }

    // No spinner of its own: a refresh shows in the status view.
    PullToRefresh {
        id: pull
        flickable: flick
        onTriggered: cs.refresh()
    }

    Flickable {
        id: flick
        objectName: "complianceScroller"
        anchors.fill: parent
        visible: cs.load.ready
        contentWidth: width
        contentHeight: column.height + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(720, flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 14

            // 1. The platform's gifting rules.
            SoftCard {
                objectName: "rulesCard"
                width: parent.width

                ColumnLayout {
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        CardIcon { name: "gavel" }
                        AppText {
                            objectName: "rulesTitle"
                            Layout.fillWidth: true
                            text: cs.rulesTitle
                            role: AppText.TitleMedium
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                        // The version chip; empty when the rules name none.
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: Math.min(versionText.implicitWidth, 140) + 14
                            implicitHeight: 20
                            radius: 8
                            color: AppTheme.withAlpha(AppTheme.secondary, 0.10)

                            AppText {
                                id: versionText
                                objectName: "rulesVersion"
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, 140)
                                text: cs.rulesVersion
                                color: AppTheme.secondary
                                font.pixelSize: 10
                                font.weight: Font.Bold
                                elide: Text.ElideRight
                            }
                        }
                    }
                    AppText {
                        objectName: "rulesContent"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: cs.rulesContent
                        role: AppText.BodyMedium
                        color: AppTheme.textSecondary
                        wrapMode: Text.Wrap
                        lineHeight: 1.25
                    }
                    Repeater {
                        model: cs.ruleLines
                        delegate: ListLine {
                            required property string modelData
                            objectName: "ruleLine"
                            Layout.fillWidth: true
                            icon: "check_circle"
                            iconColor: AppTheme.success
                            text: modelData
                        }
                    }
                }
            }

            // 2. The user's own limits and the spending reminder.
            SoftCard {
                objectName: "limitsCard"
                width: parent.width

                ColumnLayout {
                    spacing: 12

                    CardHeading { icon: "tune"; title: "打赏限额与提醒" }
                    AppText {
                        Layout.fillWidth: true
                        text: "理性消费，量力而行。限额修改需二次确认。"
                        role: AppText.BodySmall
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        AuthField {
                            id: singleField
                            objectName: "singleLimitField"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: "单次上限(分)"
                            icon: "payments"
                            inputMethodHints: Qt.ImhDigitsOnly
                            text: cs.singleLimitText
                            onEdited: text => cs.singleLimitText = text
                            onAccepted: cs.saveLimits()
                        }
                        AuthField {
                            id: dailyField
                            objectName: "dailyLimitField"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: "单日上限(分)"
                            icon: "today"
                            inputMethodHints: Qt.ImhDigitsOnly
                            text: cs.dailyLimitText
                            onEdited: text => cs.dailyLimitText = text
                            onAccepted: cs.saveLimits()
                        }
                    }
                    Connections {
                        target: singleField.input
                        function onActiveFocusChanged() { if (singleField.input.activeFocus) pull.reveal(singleField) }
                    }
                    Connections {
                        target: dailyField.input
                        function onActiveFocusChanged() { if (dailyField.input.activeFocus) pull.reveal(dailyField) }
                    }
                    SwitchRow {
                        objectName: "reminderRow"
                        switchName: "reminderSwitch"
                        title: "打赏提醒（默认开启）"
                        subtitle: cs.reminderSubtitle
                        checked: cs.remindEnabled
                        onToggleRequested: cs.setReminder(!cs.remindEnabled)
                    }
                    GradientButton {
                        objectName: "saveLimitsButton"
                        Layout.fillWidth: true
                        implicitHeight: 50
                        label: "保存限额设置"
                        onClicked: cs.saveLimits()
                        onActiveFocusChanged: if (activeFocus) pull.reveal(this)
                    }
                }
            }

            // 3. Whether the user's spending shows by name on the rankings.
            SoftCard {
                objectName: "privacyCard"
                width: parent.width

                ColumnLayout {
                    spacing: 12

                    CardHeading { icon: "visibility_off"; title: "消费数据展示" }
                    AppText {
                        Layout.fillWidth: true
                        text: "依据打赏新规，未经你同意不得公开展示消费统计。关闭后，你在贡献榜/排行榜中将以「匿名用户」展示，且不暴露你的账号。"
                        role: AppText.BodySmall
                        wrapMode: Text.Wrap
                        lineHeight: 1.25
                    }
                    SwitchRow {
                        objectName: "rankRow"
                        switchName: "rankSwitch"
                        title: "在贡献榜公开展示我"
                        subtitle: cs.rankSubtitle
                        checked: cs.rankPublic
                        onToggleRequested: cs.setRankPublic(!cs.rankPublic)
                    }
                }
            }

            // 4. The declared age band.
            SoftCard {
                objectName: "minorCard"
                width: parent.width

                ColumnLayout {
                    spacing: 12

                    CardHeading { icon: "child_care"; title: "未成年人保护" }
                    AppText {
                        objectName: "minorStatus"
                        Layout.fillWidth: true
                        text: cs.minorStatusLine
                        role: AppText.BodyMedium
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8

                        Repeater {
                            model: cs.ageBands
                            delegate: BandChip {
                                required property var modelData
                                objectName: "bandChip_" + modelData.band
                                band: modelData.band
                                label: modelData.label
                                selected: cs.ageBand === modelData.band
                                onClicked: cs.selectAgeBand(band)
                            }
                        }
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: "8 岁以下禁止打赏；8-16 岁需监护人同意；16-18 岁需监护人同意或收入证明。"
                        role: AppText.BodySmall
                        wrapMode: Text.Wrap
                    }
                }
            }

            // 5. The forbidden money-making practices.
            SoftCard {
                objectName: "negativeCard"
                width: parent.width

                ColumnLayout {
                    spacing: 10

                    CardHeading { icon: "rule"; title: "打赏营利行为负面清单" }
                    Repeater {
                        model: cs.negativeItems
                        delegate: ListLine {
                            required property string modelData
                            objectName: "negativeLine"
                            Layout.fillWidth: true
                            icon: "do_not_disturb_on"
                            iconColor: AppTheme.alert
                            text: modelData
                        }
                    }
                }
            }

            // 6. The latest governance notices.
            SoftCard {
                objectName: "noticesCard"
                width: parent.width

                ColumnLayout {
                    spacing: 12

                    CardHeading { icon: "campaign"; title: "治理公告" }
                    AppText {
                        objectName: "noNotices"
                        Layout.fillWidth: true
                        visible: cs.notices.count === 0
                        text: "暂无公告"
                        role: AppText.BodyMedium
                        color: AppTheme.textSecondary
                    }
                    Repeater {
                        model: cs.notices
                        delegate: ColumnLayout {
                            id: entry
                            required property string title
                            required property string content
                            objectName: "noticeEntry"
                            Layout.fillWidth: true
                            spacing: 3

                            AppText {
                                Layout.fillWidth: true
                                text: entry.title
                                role: AppText.BodyMedium
                                font.weight: Font.Bold
                                wrapMode: Text.Wrap
                            }
                            AppText {
                                Layout.fillWidth: true
                                text: entry.content
                                role: AppText.BodySmall
                                wrapMode: Text.Wrap
                                lineHeight: 1.2
                            }
                        }
                    }
                }
            }
        }
    }

    // The icon tile at the start of a card's heading.
    component CardIcon: Rectangle {
        property alias name: glyph.name
        Layout.alignment: Qt.AlignTop
        implicitWidth: 32
        implicitHeight: 32
        radius: 10
        color: AppTheme.softPink

        Icon {
            id: glyph
            anchors.centerIn: parent
            size: 18
            color: AppTheme.accent
        }
    }

    component CardHeading: RowLayout {
        property alias icon: tile.name
        property alias title: heading.text
        Layout.fillWidth: true
        spacing: 10

        CardIcon { id: tile; Layout.alignment: Qt.AlignVCenter }
        AppText {
            id: heading
            Layout.fillWidth: true
            role: AppText.TitleMedium
            wrapMode: Text.Wrap
        }
    }

    // One entry of a list from the service, with its mark.
    component ListLine: RowLayout {
        property alias icon: mark.name
        property alias iconColor: mark.color
        property alias text: line.text
        spacing: 8

        Icon {
            id: mark
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            size: 16
        }
        AppText {
            id: line
            Layout.fillWidth: true
            role: AppText.BodyMedium
            wrapMode: Text.Wrap
            maximumLineCount: 12
            elide: Text.ElideRight
        }
    }

    // A title and subtitle with a switch at the end. A tap, Space or Enter
    // asks for the other position; `checked` shows what the screen holds.
    component SwitchRow: RowLayout {
        id: row
        property string switchName: ""
        property string title: ""
        property string subtitle: ""
        property bool checked: false
        signal toggleRequested()
        Layout.fillWidth: true
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                Layout.fillWidth: true
                text: row.title
                role: AppText.BodyLarge
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: row.switchName + "Subtitle"
                Layout.fillWidth: true
                text: row.subtitle
                role: AppText.BodySmall
                wrapMode: Text.Wrap
            }
        }

        AbstractButton {
            id: sw
            objectName: row.switchName
            checkable: false
            checked: row.checked
            focusPolicy: Qt.StrongFocus
            implicitWidth: 48
            implicitHeight: 28
            Accessible.role: Accessible.CheckBox
            Accessible.name: row.title
            Accessible.checked: row.checked
            onClicked: row.toggleRequested()
            Keys.onReturnPressed: row.toggleRequested()
            Keys.onEnterPressed: row.toggleRequested()
            onActiveFocusChanged: if (activeFocus) pull.reveal(this)

            background: Rectangle {
                radius: height / 2
                color: sw.checked ? AppTheme.accent : AppTheme.hairline

                Rectangle {
                    objectName: "switchKnob"
                    width: 22
                    height: 22
                    radius: 11
                    anchors.verticalCenter: parent.verticalCenter
                    x: sw.checked ? parent.width - width - 3 : 3
                    color: "white"
                    border.width: 0.5
                    border.color: AppTheme.withAlpha(AppTheme.textPrimary, 0.12)
                }
            }
            contentItem: Item {}

            FocusRing {
                shown: sw.visualFocus
                radius: height / 2
            }
        }
    }

    component BandChip: AbstractButton {
        id: chip
        property string band: ""
        property string label: ""
        property bool selected: false
        focusPolicy: Qt.StrongFocus
        implicitWidth: chipText.implicitWidth + 28
        implicitHeight: 34
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: selected
        Keys.onReturnPressed: chip.clicked()
        Keys.onEnterPressed: chip.clicked()
        onActiveFocusChanged: if (activeFocus) pull.reveal(this)

        background: Rectangle {
            radius: AppTheme.chipRadius
            color: chip.selected ? AppTheme.accent : AppTheme.softFill
        }
        contentItem: AppText {
            id: chipText
            text: chip.label
            color: chip.selected ? "white" : AppTheme.textPrimary
            font.pixelSize: AppTheme.chipLabelSize
            font.weight: AppTheme.chipLabelWeight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        FocusRing {
            shown: chip.visualFocus
            radius: AppTheme.chipRadius + 3
        }
    }
}
