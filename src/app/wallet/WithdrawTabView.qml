import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// "提现": what can be withdrawn, the request form (Enter in either field
// submits) and the history of requests.
Item {
    id: view
    objectName: "withdrawTab"
    property alias tab: theTab

    WithdrawTab {
        id: theTab
    }

    CommerceTabList {
        id: body
        anchors.fill: parent
        tab: theTab
        model: theTab.withdrawals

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

                    // 1. What can be withdrawn.
                    SoftCard {
                        objectName: "withdrawableCard"
                        Layout.fillWidth: true

                        ColumnLayout {
                            spacing: 6
                            AppText {
                                text: "可提现收益"
                                role: AppText.BodyMedium
                                color: AppTheme.textSecondary
                            }
                            AppText {
                                objectName: "withdrawableAmount"
                                Layout.fillWidth: true
                                text: theTab.withdrawableText
                                color: AppTheme.success
                                font.pixelSize: 30
                                font.weight: Font.ExtraBold
                                elide: Text.ElideRight
                            }
                            AppText {
                                objectName: "minimumText"
                                text: theTab.minimumText
                                role: AppText.BodySmall
                            }
                        }
                    }

                    // 2. The request.
                    SectionTitle {
                        Layout.fillWidth: true
                        title: "申请提现"
                    }
                    SoftCard {
                        objectName: "withdrawForm"
                        Layout.fillWidth: true

                        ColumnLayout {
                            spacing: 14

                            AuthField {
                                id: amountField
                                objectName: "amountField"
                                Layout.fillWidth: true
                                label: "提现金额（元）"
                                hint: "整数金额"
                                icon: "payments"
                                inputMethodHints: Qt.ImhDigitsOnly
                                text: theTab.amountText
                                onEdited: text => theTab.amountText = text
                                onAccepted: theTab.submit()
                            }
                            AuthField {
                                id: accountField
                                objectName: "accountField"
                                Layout.fillWidth: true
                                label: "收款账号"
                                hint: "支付宝账号 / 微信号 / 银行卡号"
                                icon: "account_balance"
                                text: theTab.accountText
                                onEdited: text => theTab.accountText = text
                                onAccepted: theTab.submit()
                            }
                            Connections {
                                target: amountField.input
                                function onActiveFocusChanged() { if (amountField.input.activeFocus) body.reveal(amountField) }
                            }
                            Connections {
                                target: accountField.input
                                function onActiveFocusChanged() { if (accountField.input.activeFocus) body.reveal(accountField) }
                            }
                            Flow {
                                objectName: "channelChips"
                                Layout.fillWidth: true
                                spacing: 8
                                Repeater {
                                    model: theTab.channels
                                    delegate: ChannelChip {
                                        required property var modelData
                                        objectName: "channel_" + modelData.code
                                        code: modelData.code
                                        label: modelData.name
                                        selected: theTab.selectedChannel === modelData.code
                                        onClicked: theTab.selectChannel(code)
                                        onActiveFocusChanged: if (activeFocus) body.reveal(this)
                                    }
                                }
                            }
                            GradientButton {
                                id: submitButton
                                objectName: "submitWithdrawal"
                                Layout.fillWidth: true
                                implicitHeight: 50
                                label: "提交提现申请"
                                busy: theTab.submitting
                                onClicked: theTab.submit()
                                onActiveFocusChanged: if (activeFocus) body.reveal(submitButton)
                            }
                        }
                    }

                    // 3. The history.
                    SectionTitle {
                        Layout.fillWidth: true
                        title: "提现记录"
                    }
                }
            }
        }

        delegate: SoftCard {
            id: row
            required property int index
            required property string title
            required property string subtitle
            required property string channelIcon
            required property string statusText
            required property bool paid
            objectName: "withdrawalRow" + index
            x: (body.width - width) / 2
            width: body.contentWidth
            padding: 14

            RowLayout {
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 12
                    color: AppTheme.softFill
                    Icon {
                        anchors.centerIn: parent
                        name: row.channelIcon
                        size: 20
                        color: AppTheme.textPrimary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    AppText {
                        objectName: "withdrawalTitle"
                        Layout.fillWidth: true
                        text: row.title
                        role: AppText.BodyLarge
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        objectName: "withdrawalSubtitle"
                        Layout.fillWidth: true
                        text: row.subtitle
                        role: AppText.BodySmall
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Rectangle {
                    objectName: "withdrawalStatus"
                    readonly property color tint: row.paid ? AppTheme.success : AppTheme.textSecondary
                    Layout.preferredWidth: Math.min(statusLabel.implicitWidth, 120) + 18
                    Layout.preferredHeight: 24
                    radius: 12
                    color: AppTheme.withAlpha(tint, 0.12)
                    AppText {
                        id: statusLabel
                        objectName: "withdrawalStatusText"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, 120)
                        text: row.statusText
                        role: AppText.BodySmall
                        font.weight: Font.DemiBold
                        color: parent.tint
                        elide: Text.ElideRight
                    }
                }
            }
        }

        footer: Component {
            Item {
                width: body.width
                height: historyStatus.height + 24
                StatusView {
                    id: historyStatus
                    objectName: "noWithdrawals"
                    x: (parent.width - width) / 2
                    width: body.contentWidth
                    height: theTab.load.empty ? 56 : 0
                    load: theTab.load
                    emptyText: "暂无提现记录"
                }
            }
        }
    }

    // A channel's choice chip; the selected one is filled.
    component ChannelChip: AbstractButton {
        id: chip
        property string code: ""
        property string label: ""
        property bool selected: false
        focusPolicy: Qt.StrongFocus
        implicitWidth: Math.min(chipText.implicitWidth, 200) + 28
        implicitHeight: 34
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: selected
        Keys.onReturnPressed: chip.clicked()
        Keys.onEnterPressed: chip.clicked()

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
            elide: Text.ElideRight
        }

        FocusRing {
            shown: chip.visualFocus
            radius: AppTheme.chipRadius + 3
        }
    }
}
