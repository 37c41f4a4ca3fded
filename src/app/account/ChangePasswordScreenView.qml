import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// The password change page, opened from the profile. Closes with true once
// the change went through; with no result when the user leaves by back.
AppPage {
    id: page
    objectName: "changePasswordView"
    title: "修改密码"
    screen: ChangePasswordScreen {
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

            // What happens to the other devices.
            Rectangle {
                objectName: "securityNotice"
                Layout.fillWidth: true
                implicitHeight: noticeRow.implicitHeight + 28
                radius: 16
                color: AppTheme.amberSoft

                RowLayout {
                    id: noticeRow
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 10

                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: "security"
                        size: 20
                        color: AppTheme.amber
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: "修改成功后，其它设备会被强制退出登录，当前设备保持在线。"
                        role: AppText.BodyMedium
                        wrapMode: Text.Wrap
                        lineHeight: 1.3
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
                        objectName: "oldPasswordField"
                        width: parent.width
                        label: "原密码"
                        hint: "请输入当前密码"
                        icon: "lock_outline"
                        secret: true
                        hidden: theScreen.oldHidden
                        text: theScreen.oldPassword
                        onEdited: (text) => theScreen.oldPassword = text
                        onEyeToggled: theScreen.toggleOldHidden()
                        onAccepted: theScreen.submit()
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
                        icon: "lock"
                        secret: true
                        hidden: theScreen.newHidden
                        text: theScreen.newPassword
                        onEdited: (text) => theScreen.newPassword = text
                        onEyeToggled: theScreen.toggleNewHidden()
                        onAccepted: theScreen.submit()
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
                        onAccepted: theScreen.submit()
                    }
                }
            }

            GradientButton {
                objectName: "submitButton"
                Layout.fillWidth: true
                implicitHeight: 50
                icon: "check"
                label: theScreen.submitting ? "保存中…" : "保存新密码"
                busy: theScreen.submitting
                onClicked: theScreen.submit()
            }

            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "忘记原密码？请退出登录后，在登录页使用「忘记密码」通过手机号验证码重置。"
                role: AppText.Caption
                wrapMode: Text.Wrap
                lineHeight: 1.3
            }
        }
    }
}
