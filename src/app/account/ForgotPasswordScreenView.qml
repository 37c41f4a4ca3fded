import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// The password reset page. `args.phone`, when given, pre-fills the phone
// field; the page closes with the phone number once the reset went through,
// and with no result when the user leaves by the back control.
AppPage {
    id: page
    objectName: "forgotPasswordView"
    title: "找回密码"
    screen: ForgotPasswordScreen {
        id: theScreen
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(460, flick.width - 40)
            x: (flick.width - width) / 2
            y: 24
            spacing: 16

            // What this page is for.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: intro.implicitHeight + 32
                radius: 18
                color: AppTheme.secondarySoft

                RowLayout {
                    id: intro
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 13
                        color: AppTheme.withAlpha(AppTheme.secondary, 0.12)

                        Icon {
                            anchors.centerIn: parent
                            name: "help_outline"
                            size: 22
                            color: AppTheme.secondary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        AppText {
                            Layout.fillWidth: true
                            text: "验证身份后重置密码"
                            font.pointSize: AppTheme.pointSize(13.5)
                            font.weight: Font.ExtraBold
                            color: AppTheme.textPrimary
                        }
                        AppText {
                            Layout.fillWidth: true
                            text: "通过注册手机号接收验证码，设置符合复杂度要求的新密码。"
                            role: AppText.Caption
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            SoftCard {
                Layout.fillWidth: true
                padding: 20
                shadow: true

                Column {
                    spacing: 14

                    AuthField {
                        objectName: "phoneField"
                        width: parent.width
                        label: "注册手机号"
                        hint: "11 位中国大陆手机号"
                        icon: "phone_iphone"
                        inputMethodHints: Qt.ImhPreferNumbers
                        text: theScreen.phone
                        onEdited: (text) => theScreen.phone = text
                    }

                    AuthField {
                        objectName: "smsField"
                        width: parent.width
                        label: "短信验证码"
                        hint: "6 位验证码"
                        icon: "sms"
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: theScreen.smsCode
                        onEdited: (text) => theScreen.smsCode = text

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

                    Rectangle {
                        width: parent.width
                        height: AppTheme.dividerThickness
                        color: AppTheme.hairline
                    }

                    AuthField {
                        objectName: "newPasswordField"
                        width: parent.width
                        label: "新密码"
                        hint: "请输入新密码"
                        icon: "lock_outline"
                        secret: true
                        hidden: theScreen.newPasswordHidden
                        text: theScreen.newPassword
                        onEdited: (text) => theScreen.newPassword = text
                        onEyeToggled: theScreen.toggleNewPasswordHidden()
                    }

                    PasswordRuleChips {
                        objectName: "ruleChips"
                        width: parent.width
                        checks: theScreen.passwordChecks
                    }

                    AuthField {
                        objectName: "confirmField"
                        width: parent.width
                        label: "确认新密码"
                        hint: "请再次输入新密码"
                        icon: "lock"
                        secret: true
                        hidden: theScreen.confirmHidden
                        text: theScreen.confirmPassword
                        onEdited: (text) => theScreen.confirmPassword = text
                        onEyeToggled: theScreen.toggleConfirmHidden()
                    }
                }
            }

            GradientButton {
                objectName: "submitButton"
                Layout.fillWidth: true
                implicitHeight: 50
                icon: "lock"
                label: theScreen.submitting ? "重置中…" : "重置密码"
                busy: theScreen.submitting
                onClicked: theScreen.submit()
            }

            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "安全说明：重置成功后所有设备的登录状态都会失效，请用新密码重新登录。目前仅支持已绑定中国大陆手机号的账号；邮箱或自定义账号请联系客服处理。"
                role: AppText.Caption
                wrapMode: Text.Wrap
                lineHeight: 1.3
            }
        }
    }
}
