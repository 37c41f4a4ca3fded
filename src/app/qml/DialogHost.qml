import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One modal dialog whose pressed button is reported back; dismissing it
// answers -1.
Dialog {
    id: dialog
    property int requestId: 0
    property string text: ""
    property var buttons: []
    property bool answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Takes the keyboard while open: Esc dismisses, Tab stays inside.
    focus: true
    width: Math.min(420, parent ? parent.width - 48 : 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    leftPadding: 22
    rightPadding: 22
    topPadding: 10
    bottomPadding: 18

    background: Rectangle {
        radius: AppTheme.dialogRadius
        color: AppTheme.surface
    }

    Overlay.modal: Rectangle {
        color: AppTheme.scrim
    }

    header: AppText {
        text: dialog.title
        visible: text.length > 0
        role: AppText.TitleLarge
        padding: 22
        bottomPadding: 4
        wrapMode: Text.Wrap
    }

    contentItem: AppText {
        objectName: "dialogText"
        text: dialog.text
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: AppTheme.textPrimary
        lineHeight: 1.3
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Repeater {
            model: dialog.buttons
            // The last button confirms: filled in the accent; the others are
            // text buttons in the accent.
            delegate: Button {
                id: choice
                required property int index
                required property string modelData
                readonly property bool primary: index === dialog.buttons.length - 1
                objectName: "dialogButton" + index
                text: modelData
                flat: !primary
                contentItem: AppText {
                    text: choice.text
                    color: choice.primary ? "white" : AppTheme.accent
                    font.pixelSize: AppTheme.buttonLabelSize
                    font.weight: AppTheme.buttonLabelWeight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 72
                    implicitHeight: 40
                    radius: AppTheme.buttonRadius
                    color: choice.primary ? (choice.down ? Qt.darker(AppTheme.accent, 1.1) : AppTheme.accent)
                         : AppTheme.withAlpha(AppTheme.accent, choice.down ? 0.12 : (choice.hovered ? 0.06 : 0))
                }
                Layout.bottomMargin: 16
                Layout.rightMargin: index === dialog.buttons.length - 1 ? 16 : 0
                onClicked: dialog.answer(index)
            }
        }
    }

    function answer(index) {
        if (answered)
            return
        answered = true
        AppContext.navigator.finish(requestId, index)
        close()
    }

    onClosed: {
        if (!answered) {
            answered = true
            AppContext.navigator.finish(requestId, -1)
        }
        destroy()
    }

    Component.onCompleted: open()
}
