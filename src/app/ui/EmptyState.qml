import QtQuick
import QtQuick.Layouts
import Corvane

// What a list shows when it has nothing: an icon on a soft disc, a title, a
// message, and a button when it has a label; the button emits actionTriggered().
Item {
    id: root
    property string icon: "inbox"
    property string title: ""
    property string message: ""
    property string actionLabel: ""

    signal actionTriggered()

    readonly property bool hasAction: actionLabel !== ""

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.width, 320)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 76
            Layout.preferredHeight: 76
            radius: 38
            color: AppTheme.softFill

            Icon {
                anchors.centerIn: parent
                name: root.icon
                size: 34
                color: AppTheme.textHint
            }
        }

        AppText {
            Layout.topMargin: 14
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            visible: text !== ""
            role: AppText.BodyLarge
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }

        AppText {
            Layout.topMargin: 6
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            visible: text !== ""
            role: AppText.BodySmall
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }

        Rectangle {
            id: button
            objectName: "emptyStateAction"
            visible: root.hasAction
            Layout.topMargin: 18
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: buttonLabel.implicitWidth + 40
            Layout.preferredHeight: 40
            radius: AppTheme.buttonRadius
            color: buttonMouse.pressed ? AppTheme.withAlpha(AppTheme.accent, 0.10)
                 : buttonMouse.containsMouse ? AppTheme.withAlpha(AppTheme.accent, 0.05) : "transparent"
            border.color: AppTheme.accent
            border.width: AppTheme.outlinedBorderWidth
            // Reachable from the keyboard: Tab to it, Enter or Space presses it.
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: root.actionLabel
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = true
                    root.actionTriggered()
                }
            }

            AppText {
                id: buttonLabel
                anchors.centerIn: parent
                text: root.actionLabel
                color: AppTheme.accent
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            MouseArea {
                id: buttonMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.actionTriggered()
            }

            FocusRing { shown: button.activeFocus; radius: AppTheme.buttonRadius + 3 }
        }
    }
}
