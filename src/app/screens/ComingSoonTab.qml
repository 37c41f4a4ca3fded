import QtQuick
import Corvane

// What a tab of the home shell shows until its screen is available: its
// title and a plain statement that it is not there yet.
Item {
    id: page
    objectName: "comingSoonTab"
    property string title

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.title
        showBack: false
    }

    EmptyState {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
        width: Math.min(parent.width - 48, 320)
        icon: "construction"
        title: "即将推出"
        message: "「" + page.title + "」还在建设中，暂时无法使用。"
    }
}
