import QtQuick
import QtQuick.Controls
import Corvane

// The body of a commerce tab: a centred spinner while the tab loads, or the
// failure of its first load with a retry; then one list that can always be
// pulled down to refresh. The cards above the rows come as `header`, what
// follows them (the status view of an empty list) as `footer`.
Item {
    id: root
    // The tab object: its `load`, `loading` and `reload()`.
    property QtObject tab: null
    property alias model: list.model
    property alias delegate: list.delegate
    property alias header: list.header
    property alias footer: list.footer
    readonly property alias list: list
    // The column of cards and rows: at most 720 wide, centred.
    readonly property real contentWidth: Math.min(720, width - 32)

    property bool pinnedTop: true
    function toTop() {
        list.forceLayout()
        list.contentY = list.originY
    }

    Connections {
        target: list.headerItem
        function onHeightChanged() { if (root.pinnedTop) Qt.callLater(root.toTop) }
    }

    // Scrolls just enough to bring a focused control into view; once it has
    // scrolled, the list no longer holds to the top.
    function reveal(item) {
        if (pull.reveal(item))
            root.pinnedTop = false
    }

    // The tab's status view shows its loads: no spinner here.
    PullToRefresh {
        id: pull
        flickable: list
        onTriggered: root.tab.reload()
    }

    // An empty list still shows the cards above it: its empty text is the
    // footer's.
    StatusView {
        objectName: "tabStatus"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        height: implicitHeight
        load: root.tab ? root.tab.load : null
        visible: loading || failed
    }

    ListView {
        id: list
        objectName: "tabList"
        anchors.fill: parent
        visible: root.tab !== null && (root.tab.load.ready || root.tab.load.empty)
        clip: true
        spacing: 10
        // Each load starts at the top. The cards above the rows settle their
        // height only once laid out, after the list has placed its content:
        // until the user scrolls, the list stays at the top as they grow.
        onVisibleChanged: if (visible) {
            root.pinnedTop = true
            Qt.callLater(root.toTop)
        }
        onMovementStarted: root.pinnedTop = false
        ScrollBar.vertical: ScrollBar {}
    }
}
