import QtQuick
import Corvane

// The frame of every bottom sheet (Navigator::openSheet). The sheet host
// loads the view with the request id and the arguments, docks it at the
// bottom and makes it as tall as its implicitHeight, at most `maxHeightRatio`
// of the window; it draws the surface, the view lays out its own content.
// Once complete the frame starts the sheet's screen with the arguments:
// `screen.open(args)`, or `screen.start(args)` for a screen without open().
// As the sheet goes the frame calls `screen.close()`: nothing that answers
// later is applied, and a screen holding something running lets it go.
//
//   AppSheet {
//       id: view
//       objectName: "rankSheetView"
//       maxHeightRatio: 0.72
//       screen: RoomRankSheet {
//           id: sheet
//       }
//       implicitHeight: header.height + 16 + bodyHeight + 24
//       ...
//           onClicked: view.dismiss()
//   }
//
// A sheet without a screen of its own (a form that only hands back what was
// typed) keeps the default one: the root finds the sheet by it when the
// view calls dismiss(result).
Item {
    id: sheet
    property int requestId: 0
    property var args: ({})
    // The sheet's screen: the root finds the sheet by it when the screen asks
    // to close.
    property QtObject screen: QtObject {}
    property real maxHeightRatio: 0.9

    // Closes the sheet with `result` (undefined for a cancel).
    function dismiss(result) {
        AppContext.navigator.closePage(sheet.screen, result)
    }

    Component.onCompleted: {
        if (!sheet.screen)
            return
        if (typeof sheet.screen.open === "function")
            sheet.screen.open(sheet.args)
        else if (typeof sheet.screen.start === "function")
            sheet.screen.start(sheet.args)
    }
    Component.onDestruction: {
        if (sheet.screen && typeof sheet.screen.close === "function")
            sheet.screen.close()
    }
}
