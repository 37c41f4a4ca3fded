import QtQuick
import QtQuick.Controls.Basic
import Corvane

// The "get a code" button at the end of an SMS code field, bound to its
// screen's code sender: it shows the sender's text and reacts only when the
// sender is ready (no countdown, nothing being sent).
AbstractButton {
    id: button
    required property SmsCodeSender sender
    readonly property string label: sender.buttonText
    readonly property bool ready: sender.ready

    objectName: "codeButton"
    enabled: ready
    focusPolicy: Qt.StrongFocus
    implicitWidth: Math.max(92, caption.implicitWidth + 24)
    implicitHeight: 36
    onClicked: sender.send()

    background: Rectangle {
        radius: 11
        color: button.ready ? AppTheme.softPink : AppTheme.hairline
        opacity: button.pressed ? 0.8 : 1
    }

    FocusRing {
        shown: button.visualFocus
        radius: 14
    }

    contentItem: AppText {
        id: caption
        text: button.label
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: button.ready ? AppTheme.accent : AppTheme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
