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
        source: gate.place === AuthGate.Splash ? "SplashPlace.qml"
              : gate.place === AuthGate.Login ? "LoginPlace.qml" : "HomePlace.qml"
    }

    StackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        visible: depth > 0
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
        }
        function onSheetRequested(requestId, sheet, args) {
            const url = AppContext.viewUrl(sheet)
            if (url === "") {
                AppContext.navigator.finish(requestId, undefined)
                return
            }
            sheetHost.createObject(sheetLayer, { requestId: requestId, url: url, args: args })
        }
        function onDialogRequested(requestId, title, text, buttons) {
            dialogHost.createObject(root, { requestId: requestId, title: title, text: text, buttons: buttons })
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
