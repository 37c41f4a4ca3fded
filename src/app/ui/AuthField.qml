import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane

// A text field of the account screens: filled and rounded, a leading icon,
// an optional label above, an optional eye button for hidden text, and room
// for more at its end (the SMS code button). Writes go out through `edited`
// so the screen object stays the one holder of the text.
ColumnLayout {
    id: field

    property string label: ""
    property string hint: ""
    property string icon: ""
    property string text: ""
    property bool secret: false
    property bool hidden: true
    property int inputMethodHints: Qt.ImhNone
    default property alias trailing: trailingRow.data
    readonly property alias input: input

    signal edited(string text)
    signal accepted
    signal eyeToggled

    spacing: 6

    AppText {
        visible: field.label.length > 0
        text: field.label
        role: AppText.BodyMedium
        font.weight: Font.DemiBold
        color: AppTheme.textSecondary
    }

    TextField {
        id: input
        Layout.fillWidth: true
        implicitHeight: 50
        text: field.text
        placeholderText: field.hint
        placeholderTextColor: AppTheme.textHint
        color: AppTheme.textPrimary
        selectionColor: AppTheme.accent
        selectedTextColor: "white"
        font.pixelSize: AppTheme.fieldHintSize
        echoMode: field.secret && field.hidden ? TextInput.Password : TextInput.Normal
        inputMethodHints: field.inputMethodHints
        leftPadding: 44
        rightPadding: trailingRow.width + 14
        verticalAlignment: TextInput.AlignVCenter
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()

        background: Rectangle {
            radius: AppTheme.fieldRadius
            color: AppTheme.softFill
            border.width: input.activeFocus ? AppTheme.fieldFocusedBorderWidth : 0
            border.color: AppTheme.accent
        }

        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: field.icon
            size: 20
            color: AppTheme.textSecondary
        }

        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            AbstractButton {
                id: eye
                objectName: "eyeButton"
                visible: field.secret
                width: 36
                height: 36
                focusPolicy: Qt.StrongFocus
                Accessible.name: field.hidden ? "显示密码" : "隐藏密码"
                onClicked: field.eyeToggled()
                contentItem: Icon {
                    // Crossed eye while the text is hidden.
                    name: field.hidden ? "visibility_off" : "visibility"
                    size: 20
                    color: AppTheme.textSecondary
                }
                background: Item {}
                FocusRing {
                    shown: eye.visualFocus
                    anchors.margins: 0
                    radius: width / 2
                }
            }
        }
    }
}
