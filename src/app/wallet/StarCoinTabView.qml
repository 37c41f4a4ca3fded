import QtQuick
import QtQuick.Layouts
import Corvane

// "星币": the balance (it follows the signed-in user) and the ledger, newest
// as the service orders them.
Item {
    id: view
    objectName: "starCoinTab"
    property alias tab: theTab

    StarCoinTab {
        id: theTab
    }

    CommerceTabList {
        id: body
        anchors.fill: parent
        tab: theTab
        model: theTab.transactions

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

                    GradientRect {
                        objectName: "balanceCard"
                        Layout.fillWidth: true
                        implicitHeight: balance.implicitHeight + 36
                        radius: AppTheme.cardRadius
                        colors: AppTheme.brandGradient

                        ColumnLayout {
                            id: balance
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 18
                            spacing: 6
                            AppText {
                                text: "我的星币"
                                role: AppText.BodyMedium
                                color: AppTheme.withAlpha(AppTheme.surface, 0.9)
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Icon {
                                    name: "star"
                                    size: 30
                                    color: AppTheme.paleGold
                                }
                                AppText {
                                    objectName: "starCoinBalance"
                                    Layout.fillWidth: true
                                    text: theTab.balanceText
                                    color: "white"
                                    font.pixelSize: 32
                                    font.weight: Font.ExtraBold
                                    elide: Text.ElideRight
                                }
                            }
                            AppText {
                                Layout.fillWidth: true
                                text: "1 元 = 10 星币 · 送礼消耗星币"
                                role: AppText.BodySmall
                                color: AppTheme.withAlpha(AppTheme.surface, 0.85)
                                wrapMode: Text.Wrap
                            }
                        }
                    }

                    SectionTitle {
                        Layout.fillWidth: true
                        title: "星币流水"
                    }
                }
            }
        }

        delegate: SoftCard {
            id: row
            required property int index
            required property string kindLabel
            required property string remark
            required property string amountText
            required property bool negative
            required property string balanceText
            readonly property color tint: negative ? AppTheme.alert : AppTheme.success
            objectName: "txnRow" + index
            x: (body.width - width) / 2
            width: body.contentWidth
            padding: 14

            RowLayout {
                spacing: 12
                Rectangle {
                    objectName: "txnSign"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 20
                    color: AppTheme.withAlpha(row.tint, 0.12)
                    Icon {
                        anchors.centerIn: parent
                        name: row.negative ? "remove" : "add"
                        size: 22
                        color: row.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    AppText {
                        objectName: "txnKind"
                        Layout.fillWidth: true
                        text: row.kindLabel
                        role: AppText.BodyLarge
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        objectName: "txnRemark"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: row.remark
                        role: AppText.BodySmall
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                ColumnLayout {
                    spacing: 2
                    AppText {
                        objectName: "txnAmount"
                        Layout.alignment: Qt.AlignRight
                        text: row.amountText
                        role: AppText.BodyLarge
                        font.weight: Font.Bold
                        color: row.tint
                    }
                    AppText {
                        objectName: "txnBalance"
                        Layout.alignment: Qt.AlignRight
                        text: row.balanceText
                        role: AppText.Caption
                        color: AppTheme.textHint
                    }
                }
            }
        }

        footer: Component {
            Item {
                width: body.width
                height: ledgerStatus.height + 24
                StatusView {
                    id: ledgerStatus
                    objectName: "noTransactions"
                    x: (parent.width - width) / 2
                    width: body.contentWidth
                    height: theTab.load.empty ? 56 : 0
                    load: theTab.load
                    emptyText: "暂无星币流水"
                }
            }
        }
    }
}
