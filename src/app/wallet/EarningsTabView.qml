import QtQuick
import QtQuick.Layouts
import Corvane

// "收益": the totals on a gradient card, the three-way split, the
// settlements strip and one row per gift earning.
Item {
    id: view
    objectName: "earningsTab"
    property alias tab: theTab

    EarningsTab {
        id: theTab
    }

    CommerceTabList {
        id: body
        anchors.fill: parent
        tab: theTab
        model: theTab.items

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

                    // 1. The totals.
                    GradientRect {
                        objectName: "earningsCard"
                        Layout.fillWidth: true
                        implicitHeight: totals.implicitHeight + 36
                        radius: AppTheme.cardRadius
                        colors: AppTheme.brandGradient

                        ColumnLayout {
                            id: totals
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 18
                            spacing: 6

                            AppText {
                                text: "累计可提现收益"
                                role: AppText.BodyMedium
                                color: AppTheme.withAlpha(AppTheme.surface, 0.9)
                            }
                            AppText {
                                objectName: "earningsWithdrawable"
                                Layout.fillWidth: true
                                text: theTab.withdrawableText
                                color: "white"
                                font.pixelSize: 32
                                font.weight: Font.ExtraBold
                                elide: Text.ElideRight
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                spacing: 8
                                Repeater {
                                    model: [
                                        { caption: "礼物总收入", value: theTab.grossText, name: "statGross" },
                                        { caption: "主播分成", value: theTab.hostText, name: "statHost" },
                                        { caption: "分成笔数", value: theTab.orderCountText, name: "statOrders" }
                                    ]
                                    delegate: ColumnLayout {
                                        required property var modelData
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        spacing: 2
                                        AppText {
                                            objectName: modelData.name
                                            Layout.fillWidth: true
                                            text: modelData.value
                                            role: AppText.TitleMedium
                                            color: "white"
                                            elide: Text.ElideRight
                                        }
                                        AppText {
                                            Layout.fillWidth: true
                                            text: modelData.caption
                                            role: AppText.Caption
                                            color: AppTheme.withAlpha(AppTheme.surface, 0.85)
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // 2. Who gets which share.
                    SoftCard {
                        objectName: "splitCard"
                        Layout.fillWidth: true

                        ColumnLayout {
                            spacing: 12
                            Repeater {
                                model: theTab.splitRows
                                delegate: RowLayout {
                                    required property var modelData
                                    required property int index
                                    Layout.fillWidth: true
                                    spacing: 10
                                    Rectangle {
                                        Layout.preferredWidth: 10
                                        Layout.preferredHeight: 10
                                        radius: 5
                                        color: [AppTheme.accent, AppTheme.secondary, AppTheme.amber][index]
                                    }
                                    AppText {
                                        objectName: "splitLabel" + index
                                        Layout.fillWidth: true
                                        text: modelData.label
                                        role: AppText.BodyLarge
                                    }
                                    AppText {
                                        objectName: "splitAmount" + index
                                        text: modelData.amount
                                        role: AppText.BodyLarge
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }
                    }

                    // 3. The list's title and the settlement request.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        SectionTitle {
                            Layout.fillWidth: true
                            title: "收益明细"
                        }
                        CommerceTextButton {
                            id: settleButton
                            objectName: "createSettlementButton"
                            icon: "receipt_long"
                            label: "生成结算单"
                            onClicked: theTab.createSettlement()
                            onActiveFocusChanged: if (activeFocus) body.reveal(settleButton)
                        }
                    }

                    // 4. The settlements, in the order received.
                    ListView {
                        objectName: "settlementStrip"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 46
                        visible: count > 0
                        orientation: ListView.Horizontal
                        spacing: 8
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: theTab.settlementChips
                        delegate: Rectangle {
                            required property string modelData
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            height: 34
                            width: chipRow.implicitWidth + 24
                            radius: 17
                            color: "white"
                            border.color: AppTheme.hairline
                            border.width: 1
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 6
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "account_balance_wallet"
                                    size: 16
                                    color: AppTheme.accent
                                }
                                AppText {
                                    objectName: "settlementChip"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData
                                    role: AppText.BodySmall
                                    color: AppTheme.textPrimary
                                }
                            }
                        }
                    }
                }
            }
        }

        delegate: SoftCard {
            id: row
            required property int index
            required property string title
            required property string subtitle
            required property string amountText
            objectName: "earningRow" + index
            x: (body.width - width) / 2
            width: body.contentWidth
            padding: 14

            RowLayout {
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 12
                    color: AppTheme.softPink
                    Icon {
                        anchors.centerIn: parent
                        name: "card_giftcard"
                        size: 20
                        color: AppTheme.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    AppText {
                        objectName: "earningTitle"
                        Layout.fillWidth: true
                        text: row.title
                        role: AppText.BodyLarge
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        objectName: "earningSubtitle"
                        Layout.fillWidth: true
                        text: row.subtitle
                        role: AppText.BodySmall
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AppText {
                    objectName: "earningAmount"
                    text: row.amountText
                    role: AppText.BodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.success
                }
            }
        }

        footer: Component {
            Item {
                width: body.width
                height: itemStatus.height + 24
                StatusView {
                    id: itemStatus
                    objectName: "earningsStatus"
                    x: (parent.width - width) / 2
                    width: body.contentWidth
                    height: theTab.load.empty ? implicitHeight : 0
                    load: theTab.load
                    emptyItem.objectName: "earningsEmpty"
                    emptyIcon: "card_giftcard"
                    emptyTitle: "还没有礼物收益"
                    emptyText: "开播收到礼物后，收益会显示在这里"
                }
            }
        }
    }
}
