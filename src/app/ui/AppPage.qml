import QtQuick
import Corvane

// The frame of every page opened on top (Navigator::openPage). The root pushes
// it with the request id and the arguments; the frame draws the page
// background and the header with back, lays the page's content out under the
// header, and starts the page's screen with the arguments once the page is
// complete (`screen.start(args)`). A screen that holds something running
// (a player, a socket) has close(), called as the page goes, before its views.
// Esc belongs to the root, which dismisses the topmost page just like back.
//
//   AppPage {
//       title: "找回密码"
//       screen: ForgotPasswordScreen { id: theScreen }
//       Flickable { anchors.fill: parent ... }   // the content, under the header
//   }
Item {
    id: page
    property int requestId: 0
    property var args: ({})
    // The page's screen: the root finds the page by it when the screen asks
    // to close.
    property QtObject screen: null
    property string title: ""
    // The header. A page with a title bar of its own gives its component here;
    // that bar's back control calls page.back().
    property Component header: standardHeader
    // The content, laid out between the header and the bottom edge.
    default property alias content: body.data

    // Leaves the page with no result.
    function back() {
        AppContext.navigator.closePage(page.screen)
    }

    Component.onCompleted: {
        if (page.screen && typeof page.screen.start === "function")
            page.screen.start(page.args)
    }
    Component.onDestruction: {
        if (page.screen && typeof page.screen.close === "function")
            page.screen.close()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    Component {
        id: standardHeader
        PageHeader {
            title: page.title
            onBack: page.back()
        }
    }

    Loader {
        id: headerSlot
        anchors.left: parent.left
        anchors.right: parent.right
        z: 2
        sourceComponent: page.header
    }

    Item {
        id: body
        anchors.top: headerSlot.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
