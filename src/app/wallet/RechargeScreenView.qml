import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// The wallet page: balance, the exchange into star coins, the packages and
// payment channels of a recharge, and the past orders, in one column that
// scrolls, can be pulled down to refresh and stays at most 720 wide.
AppPage {
    id: page
    objectName: "rechargeView"
    title: "充值中心"
    screen: RechargeScreen {
        id: rs
    }

    // Four packages a row only on a wide window.
    readonly property int packageColumns: width > 700 ? 4 : 2

    header: PageHeader {
        title: page.title
        onBack: page.back()
    }

    StatusView {
        objectName: "pageStatus"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        height: implicitHeight
        load: rs.load
        skeleton: Item {
            implicitHeight: 120
            Spinner {
                objectName: "loadingSpinner"
                anchors.centerIn: parent
            }
        }
    }

    PullToRefresh {
        id: pull
        flickable: flick
        refreshing: rs.refreshing
        onTriggered: rs.pullToRefresh()
    }

    Flickable {
        id: flick
        objectName: "rechargeScroller"
        anchors.fill: parent
        visible: rs.load.ready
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

            // 1. The balances.
            Rectangle {
                objectName: "balanceCard"
                width: parent.width
                height: balanceColumn.implicitHeight + 40
                radius: AppTheme.cardRadius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.walletStart }
                    GradientStop { position: 1; color: AppTheme.walletEnd }
                }

                ColumnLayout {
                    id: balanceColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 20
                    spacing: 6

                    RowLayout {
                        spacing: 8
                        Icon { name: "account_balance_wallet"; size: 20; color: "white" }
                        AppText { text: "当前余额"; role: AppText.BodyMedium; color: AppTheme.withAlpha("white", 0.9) }
                    }
                    AppText {
                        objectName: "balanceText"
                        Layout.fillWidth: true
                        text: rs.balanceText
                        role: AppText.HeadlineLarge
                        color: "white"
                        elide: Text.ElideRight
                    }
                    AppText {
                        objectName: "starCoinLine"
                        Layout.fillWidth: true
                        text: rs.starCoinLine
                        role: AppText.BodyMedium
                        color: "white"
                        wrapMode: Text.Wrap
                    }
                }
            }

            // 2. The exchange into star coins.
            SoftCard {
                objectName: "exchangeCard"
                width: parent.width

                ColumnLayout {
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Icon { name: "swap_horiz"; size: 22; color: AppTheme.accent }
                        AppText {
                            Layout.fillWidth: true
                            text: "余额兑换星币"
                            role: AppText.TitleMedium
                            elide: Text.ElideRight
                        }
                        AppText {
                            objectName: "availableText"
                            Layout.preferredWidth: Math.ceil(implicitWidth) + 2
                            text: rs.availableText
                            role: AppText.BodySmall
                            elide: Text.ElideRight
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        TextField {
                            id: amountField
                            objectName: "exchangeAmountField"
                            Layout.fillWidth: true
                            implicitHeight: 48
                            text: rs.exchangeAmount
                            placeholderText: "输入兑换金额（元）"
                            placeholderTextColor: AppTheme.textHint
                            color: AppTheme.textPrimary
                            selectionColor: AppTheme.accent
                            selectedTextColor: "white"
                            font.pixelSize: AppTheme.fieldHintSize
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            leftPadding: prefix.width + 18
                            rightPadding: 12
                            verticalAlignment: TextInput.AlignVCenter
                            onTextEdited: rs.exchangeAmount = text
                            onAccepted: rs.exchange()
                            onActiveFocusChanged: if (activeFocus) pull.reveal(this)

                            background: Rectangle {
                                radius: AppTheme.fieldRadius
                                color: AppTheme.softFill
                                border.width: amountField.activeFocus ? AppTheme.fieldFocusedBorderWidth : 0
                                border.color: AppTheme.accent
                            }

                            AppText {
                                id: prefix
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: "¥ "
                                role: AppText.BodyLarge
                                color: AppTheme.textSecondary
                            }
                        }

                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: false
                            Layout.preferredWidth: Math.min(Math.max(72, previewText.implicitWidth), parent.width * 0.4)
                            Icon {
                                Layout.alignment: Qt.AlignHCenter
                                name: "arrow_forward"
                                size: 18
                                color: AppTheme.textSecondary
                            }
                            AppText {
                                id: previewText
                                objectName: "exchangePreview"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                text: rs.exchangePreview
                                color: AppTheme.accent
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                elide: Text.ElideRight
                            }
                        }
                    }

                    OutlinedButton {
                        objectName: "exchangeButton"
                        Layout.fillWidth: true
                        iconName: "swap_horiz"
                        label: rs.exchanging ? "兑换中…" : "确认兑换"
                        enabled: !rs.exchanging
                        onClicked: rs.exchange()
                    }
                }
            }

            // 3. The packages.
            SectionTitle {
                width: parent.width
                title: "选择充值档位"
                subtitle: "充值到账后自动兑换为星币（1元=10星币）"
                icon: "star"
            }

            Grid {
                id: packageGrid
                objectName: "packageGrid"
                width: parent.width
                columns: page.packageColumns
                spacing: 10
                readonly property real cellWidth: (width - (columns - 1) * spacing) / columns

                Repeater {
                    model: rs.packages
                    delegate: AbstractButton {
                        id: cell
                        required property int index
                        required property string label
                        required property string price
                        // Models are replaced whole, so the id read once stays right.
                        readonly property string packageId: rs.packageIdAt(index)
                        readonly property bool selected: rs.selectedPackageId === packageId
                        objectName: "packageCell"
                        width: packageGrid.cellWidth
                        height: width / 1.55
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: price + " " + label
                        Accessible.checked: selected
                        Keys.onReturnPressed: cell.clicked()
                        Keys.onEnterPressed: cell.clicked()
                        onClicked: rs.selectPackage(packageId)
                        onActiveFocusChanged: if (activeFocus) pull.reveal(this)

                        background: Rectangle {
                            radius: 14
                            color: cell.selected ? AppTheme.withAlpha(AppTheme.accent, 0.08) : AppTheme.surface
                            border.width: cell.selected ? 2 : 1
                            border.color: cell.selected ? AppTheme.accent : AppTheme.hairline
                        }
                        contentItem: Item {
                            Column {
                                anchors.centerIn: parent
                                width: parent.width - 16
                                spacing: 4
                                AppText {
                                    objectName: "packagePrice"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: cell.price
                                    role: AppText.HeadlineMedium
                                    color: cell.selected ? AppTheme.accent : AppTheme.textPrimary
                                    elide: Text.ElideRight
                                }
                                AppText {
                                    objectName: "packageLabel"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: cell.label
                                    role: AppText.BodySmall
                                    elide: Text.ElideRight
                                }
                            }
                            Icon {
                                objectName: "packageCheck"
                                anchors.top: parent.top
                                anchors.right: parent.right
                                anchors.margins: 6
                                visible: cell.selected
                                name: "check_circle"
                                size: 18
                                color: AppTheme.accent
                            }
                        }
                        FocusRing {
                            shown: cell.visualFocus
                            radius: 17
                        }
                    }
                }
            }

            // 4. The payment channels.
            SectionTitle {
                width: parent.width
                title: "支付方式"
                icon: "payment"
            }

            SoftCard {
                objectName: "channelCard"
                width: parent.width
                visible: rs.channels.count > 0
                padding: 6

                ColumnLayout {
                    spacing: 0
                    Repeater {
                        model: rs.channels
                        delegate: AbstractButton {
                            id: row
                            required property int index
                            required property string channel
                            required property string label
                            required property bool live
                            readonly property bool selected: rs.selectedChannel === channel
                            objectName: "channelRow"
                            Layout.fillWidth: true
                            implicitHeight: 60
                            focusPolicy: Qt.StrongFocus
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: label
                            Accessible.checked: selected
                            Keys.onReturnPressed: row.clicked()
                            Keys.onEnterPressed: row.clicked()
                            onClicked: rs.selectChannel(channel)
                            onActiveFocusChanged: if (activeFocus) pull.reveal(this)

                            background: Item {
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    anchors.leftMargin: 58
                                    height: AppTheme.dividerThickness
                                    color: AppTheme.hairline
                                    // None after the last row.
                                    visible: row.index < rs.channels.count - 1
                                }
                            }
                            contentItem: RowLayout {
                                spacing: 12
                                Rectangle {
                                    Layout.leftMargin: 10
                                    implicitWidth: 36
                                    implicitHeight: 36
                                    radius: 10
                                    color: AppTheme.softPink
                                    Icon {
                                        anchors.centerIn: parent
                                        name: rs.channelIcon(row.channel)
                                        size: 20
                                        color: AppTheme.accent
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    AppText {
                                        objectName: "channelLabel"
                                        Layout.fillWidth: true
                                        text: row.label
                                        role: AppText.BodyLarge
                                        elide: Text.ElideRight
                                    }
                                    AppText {
                                        objectName: "channelSubtitle"
                                        Layout.fillWidth: true
                                        text: row.live ? "真实支付已配置" : "测试环境 · 沙盒模式"
                                        role: AppText.BodySmall
                                        elide: Text.ElideRight
                                    }
                                }
                                // The radio mark.
                                Rectangle {
                                    objectName: "channelRadio"
                                    Layout.rightMargin: 12
                                    implicitWidth: 20
                                    implicitHeight: 20
                                    radius: 10
                                    color: "transparent"
                                    border.width: 2
                                    border.color: row.selected ? AppTheme.accent : AppTheme.textHint
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 10
                                        height: 10
                                        radius: 5
                                        color: AppTheme.accent
                                        visible: row.selected
                                    }
                                }
                            }
                            FocusRing {
                                shown: row.visualFocus
                                anchors.margins: 1
                                radius: 10
                            }
                        }
                    }
                }
            }

            // 5. The main button and the sandbox note.
            GradientButton {
                objectName: "confirmRechargeButton"
                width: parent.width
                height: 50
                icon: "shield"
                label: rs.rechargeLabel
                busy: rs.recharging
                enabled: rs.hasPackage
                onClicked: rs.recharge()
                onActiveFocusChanged: if (activeFocus) pull.reveal(this)
            }

            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "当前为测试环境，使用沙盒支付，不会产生真实扣款。"
                role: AppText.Caption
                wrapMode: Text.Wrap
            }

            // 6. The past orders.
            SectionTitle {
                width: parent.width
                title: "充值记录"
                icon: "receipt_long"
            }

            AppText {
                objectName: "noOrders"
                width: parent.width
                visible: rs.orders.count === 0
                horizontalAlignment: Text.AlignHCenter
                topPadding: 8
                bottomPadding: 8
                text: "暂无充值记录"
                role: AppText.BodySmall
            }

            Repeater {
                model: rs.orders
                delegate: SoftCard {
                    id: tile
                    required property string orderNo
                    required property string status
                    required property var amountCents
                    readonly property bool paid: status === "paid"
                    objectName: "orderTile"
                    width: column.width
                    padding: 12

                    RowLayout {
                        spacing: 12
                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 12
                            color: tile.paid ? AppTheme.withAlpha(AppTheme.success, 0.12) : AppTheme.softFill
                            Icon {
                                anchors.centerIn: parent
                                name: tile.paid ? "check_circle" : "schedule"
                                size: 22
                                color: tile.paid ? AppTheme.success : AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            AppText {
                                objectName: "orderAmount"
                                Layout.fillWidth: true
                                text: rs.orderAmountText(tile.amountCents)
                                role: AppText.TitleMedium
                                elide: Text.ElideRight
                            }
                            AppText {
                                objectName: "orderNo"
                                Layout.fillWidth: true
                                text: "订单 " + tile.orderNo
                                role: AppText.BodySmall
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }
                        PillTag {
                            objectName: "orderStatus"
                            Layout.maximumWidth: column.width / 3
                            text: tile.paid ? "已到账" : tile.status
                            color: tile.paid ? AppTheme.success : AppTheme.textSecondary
                        }
                    }
                }
            }
        }
    }

    // A full-width button with an accent outline.
    component OutlinedButton: AbstractButton {
        id: button
        property string label: ""
        property string iconName: ""
        implicitHeight: 46
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: label
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()

        background: Rectangle {
            radius: 14
            color: button.down ? AppTheme.withAlpha(AppTheme.accent, 0.08) : "transparent"
            border.width: AppTheme.outlinedBorderWidth
            border.color: button.enabled ? AppTheme.accent : AppTheme.hairline
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.iconName
                    size: 18
                    color: button.enabled ? AppTheme.accent : AppTheme.textHint
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.label
                    role: AppText.BodyLarge
                    font.weight: Font.DemiBold
                    color: button.enabled ? AppTheme.accent : AppTheme.textHint
                }
            }
        }
        FocusRing {
            shown: button.visualFocus
            radius: 17
        }
    }
}
