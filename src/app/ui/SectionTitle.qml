import QtQuick
import QtQuick.Layouts
import Corvane

// The heading of a section: optional icon tile, title with an optional
// subtitle, and an optional "more" link at the end.
Item {
    id: root
    property string title: ""
    property string subtitle: ""
    property string actionText: ""
    property string icon: ""

    signal actionTriggered()

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 10

        Rectangle {
            visible: root.icon !== ""
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            radius: 9
            color: AppTheme.softPink

            Icon {
                anchors.centerIn: parent
                name: root.icon
                size: 16
                color: AppTheme.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                Layout.fillWidth: true
                text: root.title
                color: AppTheme.textPrimary
                font.pixelSize: 17
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
            }
            AppText {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: root.subtitle
                role: AppText.Caption
                elide: Text.ElideRight
            }
        }

        Item {
            id: action
            objectName: "sectionAction"
            visible: root.actionText !== ""
            implicitWidth: more.implicitWidth
            implicitHeight: more.implicitHeight
            // Reachable from the keyboard (Tab skips it while hidden): Enter
            // or Space triggers it.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: root.actionText
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    root.actionTriggered()
                    event.accepted = true
                }
            }

            Row {
                id: more
                anchors.verticalCenter: parent.verticalCenter

                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.actionText
                    role: AppText.BodySmall
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    size: 16
                    color: AppTheme.textSecondary
                }
            }

            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: root.actionTriggered()
            }

            FocusRing { shown: action.activeFocus }
        }
    }
}
