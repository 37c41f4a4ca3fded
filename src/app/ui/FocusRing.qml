import QtQuick
import Corvane

// The keyboard focus indication: an accent ring just outside the control it
// sits in, shown while `shown` holds (a control's `visualFocus`, or
// `activeFocus` for plain items that only the keyboard can focus).
Rectangle {
    property bool shown: false
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: AppTheme.accent
    visible: shown
    z: 100
}
