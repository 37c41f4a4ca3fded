import QtQuick
import QtQuick.Controls
import Corvane

// One modal bottom sheet: a dimmed backdrop (a tap dismisses) and the sheet's
// view docked at the bottom with rounded top corners. A focus scope: when the
// root gives it the keyboard, the view's own `focus: true` field takes it.
FocusScope {
    id: host
    anchors.fill: parent
    property int requestId: 0
    property url url
    property var args: ({})
    property Item content: loader.item
    property bool finished: false

    function finishWith(result) {
        if (finished)
            return
        finished = true
        AppContext.navigator.finish(requestId, result)
        host.destroy()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: host.finishWith(undefined)
        }
    }

    Rectangle {
        id: sheet
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: loader.item ? Math.min(loader.item.implicitHeight + 24,
                                       parent.height * (loader.item.maxHeightRatio !== undefined ? loader.item.maxHeightRatio : 0.9))
                            : 0
        color: AppTheme.surface
        radius: AppTheme.sheetRadius
        // Square off the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: AppTheme.sheetRadius
            color: AppTheme.surface
        }
        MouseArea {
            anchors.fill: parent
        }
        Loader {
            id: loader
            anchors.fill: parent
            focus: true
            anchors.topMargin: 12
            Component.onCompleted: setSource(host.url, { args: host.args, requestId: host.requestId })
        }
    }
}
