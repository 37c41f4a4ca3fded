import QtQuick
import Corvane

// "LIVE" on the brand gradient with an accent glow.
Item {
    id: root
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 6

    GradientRect {
        anchors.fill: parent
        radius: 8
        colors: AppTheme.brandGradient
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShadowEffect {
            color: AppTheme.withAlpha(AppTheme.accent, 0.45)
            blur: 8
            offsetY: 2
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            color: "white"
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "LIVE"
            color: "white"
            font.pixelSize: 9
            font.weight: Font.ExtraBold
            font.letterSpacing: 0.8
        }
    }
}
