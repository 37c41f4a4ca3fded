import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// What a signed-out user sees: sign-in by password or SMS code, or sign-up.
// Lays out and binds only; the LoginScreen object holds the state.
Item {
    id: view
    objectName: "loginView"
    property QtObject screen: theScreen

    LoginScreen {
        id: theScreen
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(440, flick.width - 48)
            x: (flick.width - width) / 2
            y: Math.max(32, (flick.height - implicitHeight) / 2)
            spacing: 0

            GradientRect {
                objectName: "logoTile"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 76
                Layout.preferredHeight: 76
                radius: 24
                colors: AppTheme.brandGradient
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: ShadowEffect {
                    color: AppTheme.withAlpha(AppTheme.accent, 0.30)
                    blur: 22
                    offsetY: 8
                }

                Icon {
                    anchors.centerIn: parent
                    name: "auto_awesome"
                    size: 38
                    color: "white"
                }
            }

            AppText {
                Layout.topMargin: 22
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "欢迎来到Velmora文化"
                font.pixelSize: 24
                font.weight: Font.ExtraBold
                color: AppTheme.textPrimary
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.topMargin: 6
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "连接你我，精彩每一刻"
                font.pointSize: AppTheme.pointSize(12.5)
                color: AppTheme.textSecondary
            }

            // The mode switch.
            Rectangle {
                Layout.topMargin: 26
                Layout.fillWidth: true
                implicitHeight: 46
                radius: 15
                color: AppTheme.softFill

                Row {
                    id: modes
                    anchors.fill: parent
                    anchors.margins: 4

                    Repeater {
                        model: [
                            { label: "密码登录", objectName: "modePassword" },
                            { label: "验证码", objectName: "modeSms" },
                            { label: "注册", objectName: "modeRegister" }
                        ]
                        delegate: AbstractButton {
                            id: modeButton
                            required property var modelData
                            required property int index
                            readonly property bool current: index === 0 ? theScreen.isPasswordLogin
                                                          : index === 1 ? theScreen.isSmsLogin
                                                          : theScreen.isRegister
                            objectName: modelData.objectName
                            width: modes.width / 3
                            height: modes.height
                            focusPolicy: Qt.StrongFocus
                            onClicked: index === 0 ? theScreen.selectPasswordLogin()
                                     : index === 1 ? theScreen.selectSmsLogin()
                                     : theScreen.selectRegister()
                            background: Rectangle {
                                radius: 12
                                color: modeButton.current ? "white" : "transparent"
                                layer.enabled: modeButton.current && GraphicsInfo.api !== GraphicsInfo.Software
                                layer.effect: ShadowEffect {}
                            }
                            FocusRing {
                                shown: modeButton.visualFocus
                                anchors.margins: 0
                                radius: 12
                            }
                            contentItem: AppText {
                                text: modeButton.modelData.label
                                font.pixelSize: 14
                                font.weight: modeButton.current ? Font.Bold : Font.Medium
                                color: modeButton.current ? AppTheme.textPrimary : AppTheme.textSecondary
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }

            SoftCard {
                objectName: "formCard"
                Layout.topMargin: 18
                Layout.fillWidth: true
                padding: 20
                shadow: true

                Column {
                    spacing: 14

                    AuthField {
                        objectName: "accountField"
                        width: parent.width
                        icon: theScreen.isSmsLogin ? "phone_iphone" : "person"
                        hint: theScreen.isSmsLogin ? "11 位手机号" : "手机号 / 邮箱 / 账号"
                        inputMethodHints: theScreen.isSmsLogin ? Qt.ImhPreferNumbers : Qt.ImhNone
                        text: theScreen.account
                        onEdited: (text) => theScreen.account = text
                        // Enter moves on to the next field of the mode.
                        onAccepted: (passwordField.visible ? passwordField : smsField.visible ? smsField : nicknameField)
                                    .input.forceActiveFocus(Qt.TabFocusReason)
                    }

                    Column {
                        width: parent.width
                        visible: !theScreen.isSmsLogin
                        spacing: 10

                        AuthField {
                            id: passwordField
                            objectName: "passwordField"
                            width: parent.width
                            icon: "lock"
                            hint: "密码（8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格）"
                            secret: true
                            hidden: theScreen.passwordHidden
                            text: theScreen.password
                            onEdited: (text) => theScreen.password = text
                            onEyeToggled: theScreen.togglePasswordHidden()
                            onAccepted: theScreen.submit()
                        }

                        PasswordRuleChips {
                            objectName: "ruleChips"
                            width: parent.width
                            checks: theScreen.passwordChecks
                        }

                        Item {
                            width: parent.width
                            height: forgot.implicitHeight
                            visible: theScreen.isPasswordLogin

                            AbstractButton {
                                id: forgot
                                objectName: "forgotButton"
                                anchors.right: parent.right
                                focusPolicy: Qt.StrongFocus
                                onClicked: theScreen.openForgotPassword()
                                FocusRing {
                                    shown: forgot.visualFocus
                                }
                                contentItem: AppText {
                                    text: "忘记密码？"
                                    font.pointSize: AppTheme.pointSize(12.5)
                                    font.weight: Font.DemiBold
                                    color: AppTheme.secondary
                                }
                                background: Item {}
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        visible: theScreen.smsFieldShown
                        spacing: 8

                        AuthField {
                            id: smsField
                            objectName: "smsField"
                            width: parent.width
                            icon: "sms"
                            hint: "短信验证码"
                            inputMethodHints: Qt.ImhDigitsOnly
                            text: theScreen.smsCode
                            onEdited: (text) => theScreen.smsCode = text
                            onAccepted: theScreen.submit()

                            SmsCodeButton {
                                sender: theScreen.codeSender
                            }
                        }

                        AppText {
                            width: parent.width
                            text: "测试阶段使用模拟短信，验证码会自动回填；上线后切换腾讯云短信。"
                            role: AppText.Caption
                            wrapMode: Text.Wrap
                        }
                    }

                    AuthField {
                        id: nicknameField
                        objectName: "nicknameField"
                        width: parent.width
                        visible: theScreen.isRegister
                        icon: "badge"
                        hint: "你的昵称"
                        text: theScreen.nickname
                        onEdited: (text) => theScreen.nickname = text
                    }
                }
            }

            GradientButton {
                objectName: "mainButton"
                Layout.topMargin: 22
                Layout.fillWidth: true
                implicitHeight: 50
                icon: "arrow_forward"
                label: theScreen.isSmsLogin ? "验证码登录" : theScreen.isRegister ? "注册并登录" : "登录"
                busy: theScreen.submitting
                onClicked: theScreen.submit()
            }

            Row {
                Layout.topMargin: 18
                Layout.alignment: Qt.AlignHCenter
                spacing: 4

                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: theScreen.isRegister ? "已经有账号了？" : "还没有账号？"
                    role: AppText.BodyMedium
                    color: AppTheme.textSecondary
                }
                AbstractButton {
                    id: registerLink
                    objectName: "registerLink"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.StrongFocus
                    FocusRing {
                        shown: registerLink.visualFocus
                    }
                    onClicked: theScreen.isRegister ? theScreen.selectPasswordLogin() : theScreen.selectRegister()
                    contentItem: AppText {
                        text: theScreen.isRegister ? "去登录" : "立即注册"
                        role: AppText.BodyMedium
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    background: Item {}
                }
                AbstractButton {
                    id: otherSignInLink
                    objectName: "otherSignInLink"
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 12
                    visible: !theScreen.isRegister
                    focusPolicy: Qt.StrongFocus
                    FocusRing {
                        shown: otherSignInLink.visualFocus
                        anchors.leftMargin: otherSignInLink.leftPadding - 3
                    }
                    onClicked: theScreen.isSmsLogin ? theScreen.selectPasswordLogin() : theScreen.selectSmsLogin()
                    contentItem: AppText {
                        text: theScreen.isSmsLogin ? "密码登录" : "验证码登录"
                        role: AppText.BodyMedium
                        font.weight: Font.Bold
                        color: AppTheme.secondary
                    }
                    background: Item {}
                }
            }

            AppText {
                Layout.topMargin: 22
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "登录即表示同意《用户协议》与《隐私政策》"
                role: AppText.Caption
                color: AppTheme.textHint
                wrapMode: Text.Wrap
            }
        }
    }
}
