import QtQuick
import QtQuick.Controls
import Corvane

// The "送礼物" bottom sheet. The title and categories sit at the top and the
// count row and the send button at the bottom; the gift grid takes what is
// left of the sheet's height and scrolls, so sending stays in reach at any
// window size.
AppSheet {
    id: view
    objectName: "giftPanelView"
    maxHeightRatio: 0.62
    screen: GiftPanel {
        id: panel
    }

    readonly property real margin: 16
    readonly property real gap: 14
    // Tiles keep about this width however wide the sheet is: a wider sheet
    // gets more columns rather than giant tiles.
    readonly property real maxCellWidth: 112
    readonly property int columns: Math.max(4, Math.ceil((width - 2 * margin) / maxCellWidth))
    readonly property real cellWidth: Math.max(40, (width - 2 * margin) / columns)
    // Tiles are 0.82 as wide as high, 10 apart.
    readonly property real cellHeight: (cellWidth - 10) / 0.82 + 10
    readonly property bool showsGrid: panel.load.ready
    // The gifts as tall as they need, up to two rows and a peek at a third.
    readonly property real giftsNaturalHeight: showsGrid
        ? Math.min(Math.ceil(panel.gifts.count / columns), 2.5) * cellHeight : 150
    // Everything but the gifts.
    readonly property real fixedHeight: 4 + header.height + gap + gap + footer.height + margin

    implicitHeight: fixedHeight + giftsNaturalHeight

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: view.margin
        anchors.rightMargin: view.margin
        anchors.topMargin: 4
        spacing: view.gap

        // 1. Title and wallet.
        Item {
            width: parent.width
            height: 32
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: "送礼物"
                role: AppText.TitleLarge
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
                    AppText {
                        objectName: "balanceText"
                        text: panel.balanceText
                        role: AppText.BodySmall
                        font.bold: true
                        color: AppTheme.accent
                    }
                }
            }
        }

        // 2. Categories, only with two or more.
        ListView {
            objectName: "categoryRow"
            visible: panel.showsCategories
            width: parent.width
            height: 32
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
                enabled: !panel.busy
                opacity: enabled || selected ? 1 : 0.5
                AppText {
                    id: catLabel
                    anchors.centerIn: parent
                    text: modelData
                    role: AppText.BodySmall
                    font.weight: Font.DemiBold
                    color: selected ? "white" : AppTheme.textPrimary
                }
                MouseArea { anchors.fill: parent; onClicked: panel._pickCategory(modelData) }
            }
        }
    }

    // 3. The gifts: what the header and the footer leave of the sheet.
    Item {
        id: giftArea
        objectName: "giftArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: view.margin
        anchors.rightMargin: view.margin
        anchors.topMargin: view.gap
        height: Math.max(0, Math.min(view.giftsNaturalHeight, view.height - view.fixedHeight))

        StatusView {
            objectName: "giftStatus"
            anchors.fill: parent
            load: panel.load
            emptyText: "暂无礼物"
        }
        GridView {
            id: grid
            objectName: "giftGrid"
            anchors.fill: parent
            visible: view.showsGrid
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: panel.gifts
            cellWidth: view.cellWidth
            cellHeight: view.cellHeight
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Item {
                id: tile
                required property int index
                required property string name
                required property real starCoins
                readonly property bool selected: index === panel.selectedIndex
                objectName: "giftTile" + index
                width: grid.cellWidth
                height: grid.cellHeight
                enabled: !panel.busy
                opacity: enabled || selected ? 1 : 0.5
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
                            color: selected ? AppTheme.accent : AppTheme.coral
                        }
                        AppText {
                            objectName: "giftName"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.name
                            elide: Text.ElideRight
                            role: AppText.BodySmall
                            font.bold: true
                            color: AppTheme.textPrimary
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 2
                            Icon { name: "star"; size: 12; color: AppTheme.amber }
                            AppText {
                                objectName: "giftPrice"
                                text: tile.starCoins
                                role: AppText.Caption
                            }
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: panel._pickGift(index) }
                }
            }
        }
    }

    Column {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: giftArea.bottom
        anchors.leftMargin: view.margin
        anchors.rightMargin: view.margin
        anchors.topMargin: view.gap
        spacing: view.gap

        // 4. The count.
        Row {
            objectName: "countRow"
            width: parent.width
            spacing: 8
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: "数量"
                role: AppText.BodyMedium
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
                    enabled: !panel.busy
                    opacity: enabled || selected ? 1 : 0.5
                    AppText {
                        id: countLabel
                        anchors.centerIn: parent
                        text: modelData
                        role: AppText.BodySmall
                        font.weight: Font.DemiBold
                        color: selected ? "white" : AppTheme.textPrimary
                    }
                    MouseArea { anchors.fill: parent; onClicked: panel._pickCount(modelData) }
                }
            }
        }

        // 5. Send. Not while a new list is loading: the grid is hidden and
        // the chosen gift is about to be replaced.
        GradientButton {
            objectName: "sendButton"
            width: parent.width
            height: 50
            icon: "card_giftcard"
            label: panel.sendLabel
            busy: panel.sending
            enabled: panel.hasSelection && !panel.load.loading
            onClicked: panel._send()
        }
    }
}
