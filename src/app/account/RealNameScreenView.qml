import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// Real-name verification: the status card, then the form, the waiting card or
// the completed card, and the note on how the data is kept. Pull down (or the
// header's button) to read the status again.
AppPage {
    id: page
    objectName: "realNameView"
    title: "实名认证"
    screen: RealNameScreen {
        id: rn
    }

    header: PageHeader {
        title: page.title
        onBack: page.back()

        RoundIconButton {
            objectName: "refreshButton"
            icon: "refresh"
            diameter: 36
            tooltip: "刷新状态"
            enabled: !rn.loading
            opacity: enabled ? 1 : 0.4
            onClicked: rn.reload()
        }
    }

    // The card shown instead of the form once a submission stands: an icon,
    // a heading, a line and one button.
    component OutcomeCard: SoftCard {
        id: card
        property string icon
        property real iconSize
        property color iconColor
        property string heading
        property int headingSize
        property string body
        property string buttonName
        property string buttonIcon
        property string buttonLabel
        signal activated()
        width: parent.width
        padding: 24

        ColumnLayout {
            spacing: 10
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: card.icon
                size: card.iconSize
                color: card.iconColor
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: card.heading
                font.pixelSize: card.headingSize
                font.weight: Font.ExtraBold
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.body
                role: AppText.BodySmall
                wrapMode: Text.Wrap
            }
            GradientButton {
                objectName: card.buttonName
                Layout.fillWidth: true
                implicitHeight: 42
                icon: card.buttonIcon
                label: card.buttonLabel
                onClicked: card.activated()
            }
        }
    }

    StatusView {
        objectName: "pageStatus"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        height: implicitHeight
        load: rn.load
    }

    PullToRefresh {
        flickable: flick
        refreshing: rn.reloading
        spinnerTop: 8
        spinnerSize: 20
        onTriggered: rn.reload()
    }

    Flickable {
        id: flick
        objectName: "realNameScroller"
        anchors.fill: parent
        visible: rn.load.ready
        contentWidth: width
        contentHeight: column.height + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(560, flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 16

            // 1. Where the verification stands.
            SoftCard {
                objectName: "statusCard"
                width: parent.width

                RowLayout {
                    spacing: 14

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 48
                        implicitHeight: 48
                        radius: 15
                        color: AppTheme.withAlpha(rn.statusColor, 0.12)
                        Icon {
                            anchors.centerIn: parent
                            name: rn.statusIcon
                            size: 25
                            color: rn.statusColor
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        RowLayout {
                            spacing: 8
                            AppText {
                                objectName: "statusTitle"
                                text: rn.statusTitle
                                color: rn.statusColor
                                font.pixelSize: 16
                                font.weight: Font.ExtraBold
                            }
                            PillTag {
                                objectName: "requiredTag"
                                visible: rn.requiredForStreaming
                                text: "开播必需"
                                color: AppTheme.textSecondary
                            }
                        }
                        AppText {
                            objectName: "statusText"
                            Layout.fillWidth: true
                            text: rn.statusText
                            color: AppTheme.textSecondary
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            objectName: "maskLine"
                            Layout.fillWidth: true
                            visible: rn.maskLine !== ""
                            text: rn.maskLine
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        AppText {
                            objectName: "rejectReason"
                            Layout.fillWidth: true
                            visible: rn.rejectReason !== ""
                            text: "未通过原因：" + rn.rejectReason
                            color: AppTheme.alert
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            // 2a. The form, while unverified or rejected.
            Column {
                width: parent.width
                spacing: 12
                visible: rn.statusKey === "unverified" || rn.statusKey === "rejected"

                SectionTitle {
                    width: parent.width
                    title: "提交认证资料"
                    subtitle: "姓名与证件号将加密存储，仅用于身份核验"
                    icon: "verified_user"
                }

                SoftCard {
                    objectName: "formCard"
                    width: parent.width
                    padding: 20
                    shadow: true

                    Column {
                        spacing: 14

                        AuthField {
                            id: nameField
                            objectName: "nameField"
                            width: parent.width
                            label: "真实姓名"
                            hint: "请填写与证件一致的姓名"
                            icon: "person"
                            text: rn.realName
                            onEdited: text => rn.realName = text
                            onAccepted: idField.input.forceActiveFocus()
                        }

                        AuthField {
                            id: idField
                            objectName: "idNumberField"
                            width: parent.width
                            label: "身份证号"
                            hint: "18 位中国大陆居民身份证号"
                            icon: "badge"
                            text: rn.idNumber
                            inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                            input.maximumLength: 18
                            onEdited: text => rn.idNumber = text
                            onAccepted: rn.submit()
                        }

                        AppText {
                            objectName: "autoApproveNote"
                            width: parent.width
                            visible: rn.autoApprove
                            text: "当前为测试环境：提交后将自动模拟审核通过；生产环境由管理员审核。"
                            color: AppTheme.amber
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }

                        GradientButton {
                            objectName: "submitButton"
                            width: parent.width
                            implicitHeight: 50
                            icon: "verified_user"
                            label: rn.submitting ? "提交中…" : "提交实名认证"
                            busy: rn.submitting
                            onClicked: rn.submit()
                        }
                    }
                }
            }

            // 2b. Waiting for the administrator.
            OutcomeCard {
                objectName: "pendingCard"
                visible: rn.statusKey === "pending"
                icon: "hourglass_empty"
                iconSize: 38
                iconColor: AppTheme.amber
                heading: "资料审核中"
                headingSize: 15
                body: "管理员完成审核前，暂时无法开播。可下拉刷新查看最新状态。"
                buttonName: "pendingRefresh"
                buttonIcon: "refresh"
                buttonLabel: "刷新状态"
                onActivated: rn.reload()
            }

            // 2c. Done.
            OutcomeCard {
                objectName: "completedCard"
                visible: rn.statusKey === "verified"
                icon: "check_circle"
                iconSize: 42
                iconColor: AppTheme.success
                heading: "认证已完成"
                headingSize: 16
                body: "你的实名资料已通过，返回开播设置即可继续。"
                buttonName: "doneButton"
                buttonIcon: "arrow_back"
                buttonLabel: "返回"
                onActivated: page.back()
            }

            // 3. How the data is kept.
            AppText {
                objectName: "securityNote"
                width: parent.width
                text: "安全说明：服务端使用 AES-256-GCM 加密保存实名资料，证件号以 HMAC 去重；页面和接口只返回脱敏信息。"
                color: AppTheme.textHint
                font.pixelSize: 11
                wrapMode: Text.Wrap
                lineHeight: 1.3
            }
        }
    }
}
