import QtQuick
import QtQuick.Controls.Basic

// The main button of the account screens: brand gradient, white icon and
// label; while busy it keeps its look, ignores taps and shows a spinner.
AbstractButton {
    id: button
    property string label: ""
    property string iconName: ""
    property bool busy: false

    implicitHeight: 50
    focusPolicy: Qt.NoFocus

    onClicked: if (!busy) button.activated()
    signal activated

    background: Rectangle {
        radius: 15
        opacity: button.pressed && !button.busy ? 0.85 : 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#FF7A6B" }
            GradientStop { position: 1; color: "#FF3D6E" }
        }
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy

            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName.length > 0
                font.family: "Material Icons"
                font.pixelSize: 18
                text: button.iconName
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                font.pixelSize: 15
                font.bold: true
                color: "white"
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            width: 20
            height: 20
            padding: 0
            visible: button.busy
            running: button.busy
            contentItem: Rectangle {
                // A plain white ring that turns: the default indicator is dark.
                implicitWidth: 20
                implicitHeight: 20
                radius: 10
                color: "transparent"
                border.width: 2.5
                border.color: "white"
                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    color: "#FF3D6E"
                    x: 7
                    y: -1
                }
                RotationAnimator on rotation {
                    running: button.busy
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
        }
    }
}
