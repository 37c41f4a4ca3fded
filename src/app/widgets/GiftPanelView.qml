import QtQuick
import QtQuick.Controls
import Corvane

// The "送礼物" bottom sheet.
Item {
    id: view
    objectName: "giftPanelView"
    property int requestId: 0
    property var args: ({})
    property QtObject screen: panel
    property real maxHeightRatio: 0.62
    implicitHeight: content.implicitHeight + 16

    GiftPanel {
        id: panel
    }
    Component.onCompleted: panel.open(args)

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        anchors.topMargin: 4
        spacing: 14

        // 1. Title and wallet.
        Item {
            width: parent.width
            height: 32
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "送礼物"
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.textPrimary
            }
            Rectangle {
                objectName: "walletChip"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                width: walletRow.implicitWidth + 20
                radius: 14
                color: AppTheme.softPink
                Row {
                    id: walletRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon { name: "account_balance_wallet"; size: 15; color: AppTheme.accent }
                    Label { text: panel.balanceText; font.pixelSize: 12; font.bold: true; color: AppTheme.accent }
                }
            }
        }

        // 2. Categories, only with two or more.
        ListView {
            objectName: "categoryRow"
            visible: panel.showsCategories
            width: parent.width
            height: visible ? 32 : 0
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: panel.categories
            delegate: Rectangle {
                required property string modelData
                readonly property bool selected: modelData === panel.category
                height: 30
                width: catLabel.implicitWidth + 24
                radius: 15
                color: selected ? AppTheme.accent : AppTheme.softFill
                Label {
                    id: catLabel
                    anchors.centerIn: parent
                    text: modelData
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: selected ? "white" : AppTheme.textPrimary
                }
                MouseArea { anchors.fill: parent; onClicked: panel._pickCategory(modelData) }
            }
        }

        // 3. The gifts.
        Item {
            width: parent.width
            height: panel.loading || panel.gifts.length === 0 ? 150
                                                              : Math.min(grid.contentHeight, 2.2 * grid.cellHeight)
            Spinner {
                objectName: "giftSpinner"
                anchors.centerIn: parent
                size: 28
                visible: panel.loading
            }
            Label {
                objectName: "noGifts"
                anchors.centerIn: parent
                visible: !panel.loading && panel.gifts.length === 0
                text: "暂无礼物"
                color: AppTheme.textSecondary
                font.pixelSize: 13
            }
            GridView {
                id: grid
                objectName: "giftGrid"
                anchors.fill: parent
                visible: !panel.loading && panel.gifts.length > 0
                clip: true
                model: panel.gifts
                cellWidth: width / 4
                cellHeight: (cellWidth - 10) / 0.82 + 10
                delegate: Item {
                    required property var modelData
                    required property int index
                    readonly property bool selected: index === panel.selectedIndex
                    width: grid.cellWidth
                    height: grid.cellHeight
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 5
                        radius: 14
                        color: selected ? AppTheme.softPink : AppTheme.pageBackground
                        border.width: selected ? 1.5 : 0
                        border.color: AppTheme.accent
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 8
                            spacing: 4
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "card_giftcard"
                                size: 30
                                color: selected ? AppTheme.accent : "#FF8A5B"
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.name
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                font.bold: true
                                color: AppTheme.textPrimary
                            }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 2
                                Icon { name: "star"; size: 12; color: "#FFB020" }
                                Label { text: modelData.starCoins; font.pixelSize: 11; color: AppTheme.textSecondary }
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: panel._pickGift(index) }
                    }
                }
            }
        }

        // 4. The count.
        Row {
            width: parent.width
            spacing: 8
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "数量"
                font.pixelSize: 13
                color: AppTheme.textSecondary
                rightPadding: 4
            }
            Repeater {
                model: panel.counts
                delegate: Rectangle {
                    required property int modelData
                    readonly property bool selected: modelData === panel.count
                    objectName: "count" + modelData
                    height: 28
                    width: Math.max(40, countLabel.implicitWidth + 20)
                    radius: 14
                    color: selected ? AppTheme.accent : AppTheme.softFill
                    Label {
                        id: countLabel
                        anchors.centerIn: parent
                        text: modelData
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: selected ? "white" : AppTheme.textPrimary
                    }
                    MouseArea { anchors.fill: parent; onClicked: panel._pickCount(modelData) }
                }
            }
        }

        // 5. Send.
        GradientButton {
            objectName: "sendButton"
            width: parent.width
            height: 50
            icon: "card_giftcard"
            label: panel.sendLabel
            busy: panel.sending
            action: panel.hasSelection ? function() { panel._send() } : null
        }
    }
}
