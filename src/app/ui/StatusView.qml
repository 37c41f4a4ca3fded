import QtQuick
import Corvane

// What a loaded area shows while its content is not on view, from the
// screen's LoadState: the skeleton (a spinner unless given) while loading,
// the empty text, or the failure's message with a "重试" button. Hidden once
// the load is ready, so the content sits in the same place.
//
// The empty look is the full EmptyState when an icon or a title is given,
// else one line of secondary text.
Item {
    id: root
    property LoadState load: null
    // Drawn while loading, sized by this view; null for a centred spinner.
    property Component skeleton: null
    property string emptyIcon: ""
    property string emptyTitle: ""
    property string emptyText: ""
    property string emptyActionLabel: ""

    signal emptyAction()

    // The full empty state, for a view that names it (`emptyItem.objectName`).
    readonly property alias emptyItem: emptyState

    readonly property bool loading: load !== null && load.loading
    readonly property bool empty: load !== null && load.empty
    readonly property bool failed: load !== null && load.failed
    readonly property bool richEmpty: emptyIcon !== "" || emptyTitle !== ""

    visible: loading || empty || failed
    implicitWidth: 280
    implicitHeight: loading ? (skeleton ? skeletonLoader.implicitHeight : 120)
                  : empty ? (richEmpty ? emptyState.implicitHeight + 60 : 120)
                  : failed ? failure.implicitHeight + 60 : 0

    Loader {
        id: skeletonLoader
        objectName: "statusSkeleton"
        anchors.fill: parent
        active: root.skeleton !== null
        visible: root.loading && root.skeleton !== null
        sourceComponent: root.skeleton
    }

    Spinner {
        objectName: "statusSpinner"
        anchors.centerIn: parent
        size: 28
        visible: root.loading && root.skeleton === null
    }

    EmptyState {
        id: emptyState
        objectName: "emptyState"
        anchors.centerIn: parent
        width: parent.width
        visible: root.empty && root.richEmpty
        icon: root.emptyIcon
        title: root.emptyTitle
        message: root.emptyText
        actionLabel: root.emptyActionLabel
        onActionTriggered: root.emptyAction()
    }

    AppText {
        objectName: "statusEmptyText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width)
        visible: root.empty && !root.richEmpty
        text: root.emptyText
        role: AppText.BodyMedium
        color: AppTheme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    EmptyState {
        id: failure
        objectName: "statusFailure"
        anchors.centerIn: parent
        width: parent.width
        visible: root.failed
        icon: "error_outline"
        title: "加载失败"
        message: root.load ? root.load.message : ""
        actionLabel: "重试"
        onActionTriggered: root.load.retry()
    }
}
