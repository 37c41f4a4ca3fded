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
        color: "#F6F8FC"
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

            // Logo tile with the sparkle.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 76
                implicitHeight: 76
                radius: 24
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#FF7A6B" }
                    GradientStop { position: 1; color: "#FF3D6E" }
                }
                Text {
                    anchors.centerIn: parent
                    font.family: "Material Icons"
                    font.pixelSize: 38
                    text: "auto_awesome"
                    color: "white"
                }
            }

            Label {
                Layout.topMargin: 22
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "欢迎来到Velmora文化"
                font.pixelSize: 24
                font.weight: Font.ExtraBold
                color: "#1B2035"
                wrapMode: Text.Wrap
            }
            Label {
                Layout.topMargin: 6
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "连接你我，精彩每一刻"
                font.pixelSize: 13
                color: "#848DA3"
            }

            // Mode switch.
            Rectangle {
                Layout.topMargin: 26
                Layout.fillWidth: true
                implicitHeight: 46
                radius: 15
                color: "#F1F4FA"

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
                            focusPolicy: Qt.NoFocus
                            onClicked: index === 0 ? theScreen.selectPasswordLogin()
                                     : index === 1 ? theScreen.selectSmsLogin()
                                     : theScreen.selectRegister()
                            background: Rectangle {
                                radius: 12
                                color: modeButton.current ? "white" : "transparent"
                                border.width: modeButton.current ? 0.8 : 0
                                border.color: "#E9EDF5"
                            }
                            contentItem: Text {
                                text: modeButton.modelData.label
                                font.pixelSize: 14
                                font.weight: modeButton.current ? Font.Bold : Font.Medium
                                color: modeButton.current ? "#1B2035" : "#848DA3"
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }

            AccountCard {
                Layout.topMargin: 18
                Layout.fillWidth: true

                AuthField {
                    objectName: "accountField"
                    width: parent.width
                    icon: theScreen.isSmsLogin ? "phone_iphone" : "person"
                    hint: theScreen.isSmsLogin ? "11 位手机号" : "手机号 / 邮箱 / 账号"
                    inputMethodHints: theScreen.isSmsLogin ? Qt.ImhPreferNumbers : Qt.ImhNone
                    text: theScreen.account
                    onEdited: (text) => theScreen.account = text
                }

                Column {
                    width: parent.width
                    visible: !theScreen.isSmsLogin
                    spacing: 10

                    AuthField {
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
                            focusPolicy: Qt.NoFocus
                            onClicked: theScreen.openForgotPassword()
                            contentItem: Text {
                                text: "忘记密码？"
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: "#6C5CE7"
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
                        objectName: "smsField"
                        width: parent.width
                        icon: "sms"
                        hint: "短信验证码"
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: theScreen.smsCode
                        onEdited: (text) => theScreen.smsCode = text
                        onAccepted: theScreen.submit()

                        SmsCodeButton {
                            label: theScreen.codeButtonText
                            ready: theScreen.codeButtonEnabled
                            onClicked: theScreen.sendSms()
                        }
                    }

                    Label {
                        width: parent.width
                        text: "测试阶段使用模拟短信，验证码会自动回填；上线后切换腾讯云短信。"
                        font.pixelSize: 11
                        color: "#848DA3"
                        wrapMode: Text.Wrap
                    }
                }

                AuthField {
                    objectName: "nicknameField"
                    width: parent.width
                    visible: theScreen.isRegister
                    icon: "badge"
                    hint: "你的昵称"
                    text: theScreen.nickname
                    onEdited: (text) => theScreen.nickname = text
                }
            }

            AccountButton {
                objectName: "mainButton"
                Layout.topMargin: 22
                Layout.fillWidth: true
                iconName: "arrow_forward"
                label: theScreen.isSmsLogin ? "验证码登录" : theScreen.isRegister ? "注册并登录" : "登录"
                busy: theScreen.submitting
                onActivated: theScreen.submit()
            }

            Row {
                Layout.topMargin: 18
                Layout.alignment: Qt.AlignHCenter
                spacing: 4

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: theScreen.isRegister ? "已经有账号了？" : "还没有账号？"
                    font.pixelSize: 13
                    color: "#848DA3"
                }
                AbstractButton {
                    objectName: "registerLink"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    onClicked: theScreen.isRegister ? theScreen.selectPasswordLogin() : theScreen.selectRegister()
                    contentItem: Text {
                        text: theScreen.isRegister ? "去登录" : "立即注册"
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: "#FF4D6A"
                    }
                    background: Item {}
                }
                AbstractButton {
                    objectName: "otherSignInLink"
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 12
                    visible: !theScreen.isRegister
                    focusPolicy: Qt.NoFocus
                    onClicked: theScreen.isSmsLogin ? theScreen.selectPasswordLogin() : theScreen.selectSmsLogin()
                    contentItem: Text {
                        text: theScreen.isSmsLogin ? "密码登录" : "验证码登录"
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: "#6C5CE7"
                    }
                    background: Item {}
                }
            }

            Label {
                Layout.topMargin: 22
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "登录即表示同意《用户协议》与《隐私政策》"
                font.pixelSize: 11
                color: "#B4BBCB"
                wrapMode: Text.Wrap
            }
        }
    }
}
