import QtQuick
import Corvane

// The password rule indicator: one chip per check of a password validation,
// green once passed, wrapping onto further lines as the width runs out.
// `checks` is the validation's list of {label, passed}.
Flow {
    id: chips
    property var checks: []

    spacing: 6

    Repeater {
        model: chips.checks

        delegate: Rectangle {
            id: chip
            required property var modelData
            readonly property bool passed: modelData.passed === true
            readonly property color tint: passed ? AppTheme.success : AppTheme.textHint

            objectName: "ruleChip"
            radius: 9
            color: passed ? AppTheme.successSoft : AppTheme.softFill
            width: content.implicitWidth + 16
            height: content.implicitHeight + 8

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 4

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: chip.passed ? "check_circle" : "radio_button_unchecked"
                    size: 12
                    color: chip.tint
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData.label
                    color: chip.tint
                    font.pointSize: AppTheme.pointSize(10.5)
                }
            }
        }
    }
}
