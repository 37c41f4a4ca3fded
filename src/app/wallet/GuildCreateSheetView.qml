import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// "创建公会": one name field. Closes with {create: true, name} on "创建"
// or Enter in the field; any other way out (取消, Esc, a tap beside the
// sheet) is a cancel. The name is checked by the guild tab, not here.
AppSheet {
    id: view
    objectName: "guildCreateSheet"
    maxHeightRatio: 0.9
    implicitHeight: body.implicitHeight + 24

    function finish(create) {
        view.dismiss(create ? { create: true, name: nameField.text } : undefined)
    }

    ColumnLayout {
        id: body
        width: Math.min(520, parent.width - 32)
        x: (parent.width - width) / 2
        spacing: 10

        AppText {
            objectName: "guildSheetTitle"
            text: "创建公会"
            role: AppText.TitleLarge
        }

        AppText {
            text: "公会名称"
            role: AppText.BodyMedium
            color: AppTheme.textSecondary
        }
        TextField {
            id: nameField
            objectName: "guildNameField"
            Layout.fillWidth: true
            implicitHeight: 44
            leftPadding: 14
            rightPadding: 14
            placeholderText: "至少 2 个字"
            placeholderTextColor: AppTheme.textHint
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fieldHintSize
            focus: true
            Accessible.name: "公会名称"
            onAccepted: view.finish(true)
            background: Rectangle {
                radius: AppTheme.fieldRadius
                color: AppTheme.softFill
                border.width: nameField.activeFocus ? AppTheme.fieldFocusedBorderWidth : 0
                border.color: AppTheme.accent
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 12
            Button {
                id: cancelButton
                objectName: "guildCancelButton"
                Layout.fillWidth: true
                implicitHeight: 44
                text: "取消"
                onClicked: view.finish(false)
                Keys.onReturnPressed: view.finish(false)
                Keys.onEnterPressed: view.finish(false)
                FocusRing { shown: cancelButton.visualFocus; radius: 8 }
            }
            GradientButton {
                objectName: "guildCreateButton"
                Layout.fillWidth: true
                implicitHeight: 44
                label: "创建"
                onClicked: view.finish(true)
            }
        }
    }
}
