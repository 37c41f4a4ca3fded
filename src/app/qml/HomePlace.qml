import QtQuick
import Corvane

// The router's Home place: the home shell of the signed-in user. The router
// makes a fresh one on every sign-in and destroys it on sign-out, which
// closes the shell (its timer and its direct-message channel).
Item {
    objectName: "homePlace"
    HomeScreenView {
        anchors.fill: parent
    }
}
