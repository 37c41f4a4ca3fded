import QtQuick
import QtQuick.Layouts
import Corvane

// The main call to action; a tap emits clicked(). Disabled (`enabled: false`)
// it is flat and does not react. While busy it keeps its enabled look but
// ignores taps and shows a spinner.
Item {
    id: root
    property string label: ""
    property string icon: ""
    property var gradientColors: AppTheme.brandGradient
    property bool busy: false

    signal clicked()

    readonly property bool active: enabled
    readonly property bool interactive: active && !busy
    // Busy keeps the enabled look even while the action is withheld.
    readonly property bool looksEnabled: active || busy

    function trigger() {
        if (!interactive)
            return
        root.clicked()
    }

    implicitWidth: Math.max(120, content.implicitWidth + 40)
    implicitHeight: 50
    Layout.fillWidth: true
    // Disabled items are skipped by Tab anyway; a busy button keeps its
    // place (and its focus) rather than dropping the focus mid-press.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.trigger()
            event.accepted = true
        }
    }

    GradientRect {
        id: face
        objectName: "buttonFace"
        anchors.fill: parent
        radius: 15
        colors: root.looksEnabled ? root.gradientColors : [AppTheme.hairline]
        layer.enabled: root.looksEnabled && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShadowEffect {
            color: AppTheme.withAlpha(AppTheme.accent, 0.28)
            blur: 14
            offsetY: 6
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 15
        color: "black"
        opacity: mouse.pressed && root.interactive ? 0.08 : 0
    }

    FocusRing {
        shown: root.activeFocus
        radius: 18
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        visible: !root.busy

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon !== ""
            name: root.icon
            size: 18
            color: "white"
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: "white"
            role: AppText.BodyLarge
            font.weight: Font.Bold
        }
    }

    Spinner {
        objectName: "buttonSpinner"
        anchors.centerIn: parent
        visible: root.busy
        size: 20
        color: "white"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.interactive
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }
}
