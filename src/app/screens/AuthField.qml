import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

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

    Label {
        visible: field.label.length > 0
        text: field.label
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: "#848DA3"
    }

    TextField {
        id: input
        Layout.fillWidth: true
        implicitHeight: 50
        text: field.text
        placeholderText: field.hint
        placeholderTextColor: "#B4BBCB"
        color: "#1B2035"
        selectionColor: "#FF4D6A"
        font.pixelSize: 14
        echoMode: field.secret && field.hidden ? TextInput.Password : TextInput.Normal
        inputMethodHints: field.inputMethodHints
        leftPadding: 44
        rightPadding: trailingRow.width + 14
        verticalAlignment: TextInput.AlignVCenter
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()

        background: Rectangle {
            radius: 14
            color: "#F1F4FA"
            border.width: input.activeFocus ? 1.5 : 0
            border.color: "#FF4D6A"
        }

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            font.family: "Material Icons"
            font.pixelSize: 20
            text: field.icon
            color: "#848DA3"
        }

        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            ToolButton {
                objectName: "eyeButton"
                visible: field.secret
                width: 36
                height: 36
                focusPolicy: Qt.NoFocus
                onClicked: field.eyeToggled()
                contentItem: Text {
                    font.family: "Material Icons"
                    font.pixelSize: 20
                    text: field.hidden ? "visibility_off" : "visibility"
                    color: "#848DA3"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {}
            }
        }
    }
}
