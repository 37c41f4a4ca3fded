import QtQuick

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
            readonly property color tint: passed ? "#10B981" : "#B4BBCB"

            objectName: "ruleChip"
            radius: 9
            color: passed ? "#E6F8F1" : "#F1F4FA"
            width: content.implicitWidth + 16
            height: content.implicitHeight + 8

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 4

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: "Material Icons"
                    font.pixelSize: 12
                    text: chip.passed ? "check_circle" : "radio_button_unchecked"
                    color: chip.tint
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 11
                    text: chip.modelData.label
                    color: chip.tint
                }
            }
        }
    }
}
