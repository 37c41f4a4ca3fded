import QtQuick
import Corvane

// A keyword chip of the wrapping keyword rows. Plain: white with a grey
// border and dark text. Highlighted: pink fill, no border, the `rank` in bold
// accent before the keyword, the keyword in accent. A tap emits clicked().
Item {
    id: root
    property string text: ""
    property bool highlighted: false
    // Shown before the keyword when highlighted and above 0.
    property int rank: 0

    signal clicked()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 32
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.clicked()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.highlighted ? AppTheme.softPink : "white"
        border.color: AppTheme.hairline
        border.width: root.highlighted ? 0 : 1
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "black"
        opacity: mouse.pressed ? 0.06 : (mouse.containsMouse ? 0.03 : 0)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        AppText {
            objectName: "chipRank"
            visible: root.highlighted && root.rank > 0
            text: String(root.rank)
            color: AppTheme.accent
            font.pixelSize: AppTheme.chipLabelSize
            font.weight: Font.ExtraBold
        }
        AppText {
            objectName: "chipText"
            // A keyword from outside can be long: it stays on one line, cut.
            width: Math.min(implicitWidth, 220)
            text: root.text
            color: root.highlighted ? AppTheme.accent : AppTheme.textPrimary
            font.pixelSize: AppTheme.chipLabelSize
            font.weight: AppTheme.chipLabelWeight
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    FocusRing {
        shown: root.activeFocus
        radius: root.height / 2 + 3
    }
}
