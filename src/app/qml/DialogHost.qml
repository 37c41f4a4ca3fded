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
    width: Math.min(420, parent ? parent.width - 48 : 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 20
        color: "white"
    }

    header: Label {
        text: dialog.title
        visible: text.length > 0
        font.pixelSize: 18
        font.bold: true
        color: "#1B2035"
        padding: 22
        bottomPadding: 4
        wrapMode: Text.Wrap
    }

    contentItem: Label {
        objectName: "dialogText"
        text: dialog.text
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: "#1B2035"
        lineHeight: 1.3
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Repeater {
            model: dialog.buttons
            delegate: Button {
                required property int index
                required property string modelData
                objectName: "dialogButton" + index
                text: modelData
                flat: index < dialog.buttons.length - 1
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
