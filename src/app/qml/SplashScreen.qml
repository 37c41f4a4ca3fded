import QtQuick
import QtQuick.Layouts
import Corvane

// Shown while the saved session is being restored: the logo tile, the name,
// the tagline and a small spinner, centred on the page background.
Rectangle {
    color: AppTheme.pageBackground

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 0

        GradientRect {
            objectName: "logoTile"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 88
            Layout.preferredHeight: 88
            radius: 26
            colors: AppTheme.brandGradient
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: ShadowEffect {
                color: AppTheme.withAlpha(AppTheme.accent, 0.30)
                blur: 24
                offsetY: 10
            }

            Icon {
                anchors.centerIn: parent
                name: "auto_awesome"
                size: 44
                color: "white"
            }
        }

        AppText {
            Layout.topMargin: 24
            Layout.alignment: Qt.AlignHCenter
            text: "Velmora文化"
            color: AppTheme.textPrimary
            font.pixelSize: 27
            font.weight: Font.ExtraBold
        }

        AppText {
            Layout.topMargin: 6
            Layout.alignment: Qt.AlignHCenter
            text: "发现此刻的精彩"
            role: AppText.BodySmall
        }

        Spinner {
            Layout.topMargin: 32
            Layout.alignment: Qt.AlignHCenter
            size: 26
            strokeWidth: 2.6
            color: AppTheme.accent
        }
    }
}
