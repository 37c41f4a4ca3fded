import QtQuick
import Corvane

// Its child with a red count pill over the top-right corner; the child alone
// when the count is below 1.
Item {
    id: root
    property int count: 0
    default property alias content: holder.data

    readonly property string countText: count >= 100 ? "99+" : String(count)

    implicitWidth: holder.childrenRect.x + holder.childrenRect.width
    implicitHeight: holder.childrenRect.y + holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        id: pill
        objectName: "badgePill"
        visible: root.count >= 1
        z: 1
        // Round for one digit, stretched for more.
        width: Math.max(17, root.countText.length > 1 ? label.implicitWidth + 10 : 17)
        height: 17
        radius: 9
        anchors.right: parent.right
        anchors.rightMargin: -6
        anchors.top: parent.top
        anchors.topMargin: -6
        color: AppTheme.alert
        border.color: "white"
        border.width: 1.5

        AppText {
            id: label
            objectName: "badgeText"
            anchors.centerIn: parent
            text: root.countText
            color: "white"
            font.pixelSize: 9
            font.weight: Font.ExtraBold
        }
    }
}
