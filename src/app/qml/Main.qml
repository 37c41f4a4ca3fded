import QtQuick
import QtQuick.Controls
import Corvane

// The root of the client: the router's content, pages opened on top of it,
// bottom sheets, dialogs and transient notices. It carries out what screens
// ask of the Navigator and Notices services.
Item {
    id: root
    width: 1200
    height: 800
    // Keys reach the root from wherever the focus is, so Esc works everywhere.
    focus: true
    // Dialogs showing, oldest first.
    property var dialogs: []

    Keys.onEscapePressed: event => { event.accepted = root.closeTopmost() }

    // Esc: the topmost dialog, else sheet, else page is dismissed (no result).
    function closeTopmost() {
        if (dialogs.length > 0) {
            dialogs[dialogs.length - 1].close()
            return true
        }
        const sheets = sheetLayer.children
        if (sheets.length > 0) {
            sheets[sheets.length - 1].finishWith(undefined)
            return true
        }
        if (pages.depth > 0) {
            closeMatching(pages.currentItem, undefined)
            return true
        }
        return false
    }

    // The keyboard belongs to the topmost layer; what lies under a page or a
    // sheet is disabled, so Tab cannot wander into it.
    function refocus() {
        const sheets = sheetLayer.children
        if (sheets.length > 0)
            sheets[sheets.length - 1].forceActiveFocus()
        else if (pages.depth > 0 && pages.currentItem)
            pages.currentItem.forceActiveFocus()
        else
            root.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    AuthGate {
        id: gate
    }

    Loader {
        id: content
        objectName: "routerContent"
        anchors.fill: parent
        enabled: pages.depth === 0 && sheetLayer.children.length === 0
        onLoaded: Qt.callLater(root.refocus)
        source: gate.place === AuthGate.Splash ? "SplashPlace.qml"
              : gate.place === AuthGate.Login ? "LoginPlace.qml" : "HomePlace.qml"
    }

    StackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        visible: depth > 0
        enabled: sheetLayer.children.length === 0
        onDepthChanged: Qt.callLater(root.refocus)
        // Pages cover the content completely; no transitions, so a result is
        // delivered as soon as the page is gone.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
    }

    Item {
        id: sheetLayer
        anchors.fill: parent
        z: 10
        onChildrenChanged: Qt.callLater(root.refocus)
    }

    Component {
        id: sheetHost
        SheetHost {}
    }

    Component {
        id: dialogHost
        DialogHost {}
    }

    NoticeHost {
        id: notices
        z: 20
    }

    function closeMatching(key, result) {
        // A page first (it may sit under a sheet), then a sheet.
        for (let i = pages.depth - 1; i >= 0; --i) {
            const page = pages.get(i, StackView.DontLoad)
            if (page && (page === key || page.screen === key)) {
                const requestId = page.requestId
                pages.pop(i > 0 ? pages.get(i - 1, StackView.DontLoad) : null, StackView.Immediate)
                if (i === 0)
                    pages.clear(StackView.Immediate)
                AppContext.navigator.finish(requestId, result)
                return
            }
        }
        for (let j = sheetLayer.children.length - 1; j >= 0; --j) {
            const host = sheetLayer.children[j]
            if (host.content && (host.content === key || host.content.screen === key)) {
                host.finishWith(result)
                return
            }
        }
    }

    Connections {
        target: AppContext.navigator
        function onPageRequested(requestId, page, args) {
            const url = AppContext.viewUrl(page)
            if (url === "") {
                AppContext.navigator.finish(requestId, undefined)
                return
            }
            const item = pages.push(url, { requestId: requestId, args: args }, StackView.Immediate)
            if (!item)
                AppContext.navigator.finish(requestId, undefined)
            else
                root.refocus()
        }
        function onSheetRequested(requestId, sheet, args) {
            const url = AppContext.viewUrl(sheet)
            if (url === "") {
                AppContext.navigator.finish(requestId, undefined)
                return
            }
            sheetHost.createObject(sheetLayer, { requestId: requestId, url: url, args: args })
            root.refocus()
        }
        function onDialogRequested(requestId, title, text, buttons) {
            const dialog = dialogHost.createObject(root, { requestId: requestId, title: title, text: text, buttons: buttons })
            root.dialogs = root.dialogs.concat([dialog])
            dialog.closed.connect(() => {
                if (root)
                    root.dialogs = root.dialogs.filter(d => d !== dialog)
            })
        }
        function onCloseRequested(screen, result) {
            root.closeMatching(screen, result)
        }
    }

    Connections {
        target: AppContext.notices
        function onNoticeRequested(text, durationMs) {
            notices.show(text, durationMs)
        }
    }
}
