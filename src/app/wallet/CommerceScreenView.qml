import QtQuick
import QtQuick.Controls
import Corvane

// "收益中心": a tab bar over four swipeable pages. Only the page on view
// exists: a page that leaves is dropped with everything typed into it, and
// coming back builds and loads it afresh. Left/Right on the tab bar and
// Ctrl+Tab / Ctrl+Shift+Tab anywhere on the page change the tab.
AppPage {
    id: page
    objectName: "commerceView"
    title: "收益中心"
    screen: CommerceScreen {
        id: shell
    }

    readonly property var tabViews: [earningsView, withdrawView, guildView, starCoinView]

    Keys.onPressed: event => {
        if (!(event.modifiers & Qt.ControlModifier))
            return
        if (event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            shell.stepTab(-1)
        } else if (event.key === Qt.Key_Tab) {
            event.accepted = true
            shell.stepTab(1)
        }
    }

    Rectangle {
        id: tabBar
        objectName: "commerceTabs"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 46
        color: "white"

        Row {
            id: tabRow
            width: Math.min(720, parent.width - 16)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter

            Repeater {
                id: tabButtons
                model: shell.tabTitles
                delegate: Item {
                    id: tabButton
                    required property int index
                    required property string modelData
                    readonly property bool current: shell.currentTab === index
                    objectName: "commerceTab" + index
                    width: tabRow.width / 4
                    height: tabRow.height
                    activeFocusOnTab: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData
                    Accessible.selected: current
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            shell.currentTab = index
                        } else if (event.key === Qt.Key_Right || event.key === Qt.Key_Left) {
                            event.accepted = true
                            shell.stepTab(event.key === Qt.Key_Right ? 1 : -1)
                            tabButtons.itemAt(shell.currentTab).forceActiveFocus()
                        }
                    }

                    AppText {
                        anchors.centerIn: parent
                        text: tabButton.modelData
                        role: AppText.BodyLarge
                        font.weight: tabButton.current ? Font.Bold : Font.Normal
                        color: tabButton.current ? AppTheme.textPrimary : AppTheme.textSecondary
                    }
                    Rectangle {
                        objectName: "tabIndicator"
                        visible: tabButton.current
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        width: 22
                        height: 3
                        radius: 1.5
                        color: AppTheme.accent
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: shell.currentTab = tabButton.index
                    }
                    FocusRing {
                        shown: tabButton.activeFocus
                        anchors.margins: 3
                        radius: 10
                    }
                }
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: AppTheme.dividerThickness
            color: AppTheme.hairline
        }
    }

    SwipeView {
        id: swipe
        objectName: "commerceSwipe"
        anchors.top: tabBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        currentIndex: shell.currentTab
        onCurrentIndexChanged: shell.currentTab = currentIndex
        // Neither the view nor its list is a stop of Tab: as focus scopes
        // they would hand the focus back to the control that had it last,
        // and the controls before that one could no longer be reached.
        focusPolicy: Qt.NoFocus
        activeFocusOnTab: false
        Component.onCompleted: {
            // A new tab shows at once: the page it leaves is already gone, so
            // a slide would only show an empty page passing by.
            contentItem.highlightMoveDuration = 0
            contentItem.activeFocusOnTab = false
        }

        Repeater {
            model: 4
            delegate: Loader {
                required property int index
                objectName: "commercePage" + index
                // Built while on view only: leaving drops the page's state.
                // Nothing before the page has chosen its first tab.
                active: shell.started && SwipeView.isCurrentItem
                sourceComponent: page.tabViews[index]
            }
        }
    }

    Component {
        id: earningsView
        EarningsTabView {}
    }
    Component {
        id: withdrawView
        WithdrawTabView {}
    }
    Component {
        id: guildView
        GuildTabView {}
    }
    Component {
        id: starCoinView
        StarCoinTabView {}
    }
}
