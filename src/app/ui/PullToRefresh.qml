import QtQuick
import Corvane

// Pull-to-refresh and keyboard scrolling for one Flickable, ListView or
// GridView. It makes the view always draggable past its top, emits
// triggered() when a drag is let go more than `threshold` below the top,
// and shows a spinner at the top of the view while `refreshing` is true.
// reveal(item) scrolls just enough to bring a focused item into view.
// It takes no room of its own (the spinner goes on the view), so it can be
// declared anywhere in the view's file:
//
//   PullToRefresh {
//       id: pull
//       flickable: scroller
//       refreshing: feed.refreshing
//       revealBottomMargin: 100          // clear of the bottom bar
//       onTriggered: feed.pullToRefresh()
//   }
//   RoomCard { onActiveFocusChanged: if (activeFocus) pull.reveal(this) }
//
// A view that only wants reveal() sets `pullEnabled: false`; its bounds
// stay as it set them.
Item {
    id: pull
    property Flickable flickable: null
    property bool refreshing: false
    property bool pullEnabled: true
    // How far past the top a drag must end to refresh.
    property real threshold: 64
    // The spinner: its distance from the top of the view and its size.
    property real spinnerTop: 10
    property real spinnerSize: 24
    // What reveal() keeps between an item and the edges of the view.
    property real revealTopMargin: 12
    property real revealBottomMargin: 12

    signal triggered()

    // Scrolls the flickable just enough to show `item` with the margins
    // around it. True when it scrolled.
    function reveal(item) {
        const f = pull.flickable
        // Not while the view is hidden or still being laid out.
        if (!f || !item || !f.visible || f.height <= 0 || item.height <= 0)
            return false
        const top = item.mapToItem(f.contentItem, 0, 0).y
        const bottom = top + item.height
        const lowest = f.originY
        const highest = Math.max(lowest, f.originY + f.contentHeight - f.height)
        if (top < f.contentY + pull.revealTopMargin) {
            f.contentY = Math.max(lowest, top - pull.revealTopMargin)
            return true
        }
        if (bottom > f.contentY + f.height - pull.revealBottomMargin) {
            f.contentY = Math.min(highest, bottom - f.height + pull.revealBottomMargin)
            return true
        }
        return false
    }

    // Draggable even when the content is shorter than the view.
    Binding {
        target: pull.flickable
        when: pull.flickable !== null && pull.pullEnabled
        property: "flickableDirection"
        value: Flickable.VerticalFlick
    }
    Binding {
        target: pull.flickable
        when: pull.flickable !== null && pull.pullEnabled
        property: "boundsBehavior"
        value: Flickable.DragOverBounds
    }

    Connections {
        target: pull.flickable
        enabled: pull.pullEnabled
        function onDragEnded() {
            if (pull.flickable.verticalOvershoot < -pull.threshold)
                pull.triggered()
        }
    }

    // On the view itself rather than its content, so it stays put while the
    // content moves under it.
    Spinner {
        objectName: "pullSpinner"
        parent: pull.flickable
        x: parent ? (parent.width - width) / 2 : 0
        y: pull.spinnerTop
        z: 2
        size: pull.spinnerSize
        visible: pull.refreshing && parent !== null
    }
}
