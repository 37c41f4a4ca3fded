import QtQuick

// What a tab of the home shell shows until its screen is available: its
// title and a plain statement that it is not there yet.
Item {
    id: page
    objectName: "comingSoonTab"
    property string title

    Rectangle {
        anchors.fill: parent
        color: "#F6F8FC"
    }

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: "white"
        Text {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            text: page.title
            color: "#1B2035"
            font.pixelSize: 20
            font.bold: true
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -30
        spacing: 10
        width: Math.min(parent.width - 48, 320)

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76
            height: 76
            radius: 38
            color: "#F1F4FA"
            Text {
                anchors.centerIn: parent
                font.family: "Material Icons"
                font.pixelSize: 34
                text: "construction"
                color: "#B4BBCB"
            }
        }
        Item { width: 1; height: 4 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "即将推出"
            color: "#1B2035"
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "「" + page.title + "」还在建设中，暂时无法使用。"
            color: "#848DA3"
            font.pixelSize: 12
        }
    }
}
