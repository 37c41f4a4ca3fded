import QtQuick
import QtQuick.Controls.Basic
import Corvane

// The search and discovery page: a title bar with back and the search field;
// below it the results of the last search, or the histories, hot keywords
// and hot rooms in one scrolling column.
AppPage {
    id: page
    objectName: "discoverPage"
    screen: DiscoverScreen {
        id: discover
    }

    readonly property int margin: 16
    // The field, for the first hand-over of the keyboard.
    property Item searchInput: null
    property bool searchFocusGiven: false

    // The root gives the page the keyboard as it opens; the field takes it
    // then, once, unless the page was opened for the history.
    function giveSearchFocus() {
        if (searchFocusGiven || !searchInput || !activeFocus)
            return
        searchFocusGiven = true
        // Not inside the focus change that called this.
        if (discover.focusSearch)
            Qt.callLater(() => searchInput.forceActiveFocus())
    }
    onActiveFocusChanged: giveSearchFocus()
    onSearchInputChanged: giveSearchFocus()
    readonly property int columns: discover.columnsFor(page.width)

    header: Rectangle {
        objectName: "titleBar"
        height: AppTheme.headerHeight + 4
        color: "white"

        Item {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    page.back()
                    event.accepted = true
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: AppTheme.softFill
                opacity: backMouse.pressed ? 1 : (backMouse.containsMouse ? 0.7 : 0)
            }
            Icon {
                anchors.centerIn: parent
                name: "arrow_back_ios_new"
                size: AppTheme.headerIconSize
            }
            MouseArea {
                id: backMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: page.back()
            }
            FocusRing {
                shown: backButton.activeFocus
                anchors.margins: 0
                radius: width / 2
            }
        }

        TextField {
            id: field
            objectName: "searchField"
            anchors.left: backButton.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            text: discover.fieldText
            placeholderText: "搜索主播、直播间、分类"
            placeholderTextColor: AppTheme.textHint
            color: AppTheme.textPrimary
            selectionColor: AppTheme.accent
            selectedTextColor: "white"
            font.pixelSize: AppTheme.fieldHintSize
            leftPadding: 40
            rightPadding: clearButton.visible ? clearButton.width + 10 : 14
            verticalAlignment: TextInput.AlignVCenter
            inputMethodHints: Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeySearch
            onTextEdited: discover.editField(text)
            onAccepted: discover.search(text)

            background: Rectangle {
                radius: 20
                color: AppTheme.softFill
                border.width: field.activeFocus ? AppTheme.fieldFocusedBorderWidth : 0
                border.color: AppTheme.accent
            }

            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: AppTheme.textSecondary
            }

            Item {
                id: clearButton
                objectName: "clearSearch"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                visible: discover.query !== ""
                // Tab skips it while hidden.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "清除"
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        discover.clearSearch()
                        event.accepted = true
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: AppTheme.hairline
                    opacity: clearMouse.pressed ? 1 : (clearMouse.containsMouse ? 0.7 : 0)
                }
                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 18
                    color: AppTheme.textSecondary
                }
                MouseArea {
                    id: clearMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: discover.clearSearch()
                }
                FocusRing {
                    shown: clearButton.activeFocus
                    anchors.margins: 0
                    radius: width / 2
                }
            }

            Component.onCompleted: page.searchInput = field
        }
    }

    // The keyboard scrolls focused items of either column into view; neither
    // is pulled to refresh.
    PullToRefresh {
        id: resultScrolling
        flickable: resultScroller
        pullEnabled: false
        revealTopMargin: 8
        revealBottomMargin: 8
    }
    PullToRefresh {
        id: hubScrolling
        flickable: scroller
        pullEnabled: false
        revealTopMargin: 8
        revealBottomMargin: 8
    }

    // With a search: the spinner, the grid of results, or nothing found.
    Item {
        objectName: "resultsView"
        anchors.fill: parent
        visible: discover.query !== ""

        Spinner {
            objectName: "searchSpinner"
            anchors.centerIn: parent
            size: 32
            visible: discover.searching
        }

        EmptyState {
            objectName: "noResults"
            anchors.centerIn: parent
            width: parent.width - 2 * page.margin
            visible: !discover.searching && discover.results.count === 0
            icon: "search_off"
            title: "没有找到「" + discover.query + "」"
            message: "换个关键词，或者看看下面的热门直播"
            actionLabel: "清除搜索"
            onActionTriggered: discover.clearSearch()
        }

        Flickable {
            id: resultScroller
            objectName: "resultScroller"
            anchors.fill: parent
            visible: !discover.searching && discover.results.count > 0
            contentWidth: width
            contentHeight: resultColumn.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: resultColumn
                width: resultScroller.width
                Item { width: 1; height: 16 }
                RoomGrid {
                    objectName: "resultGrid"
                    model: discover.results
                    prefix: "resultTile"
                    scrolling: resultScrolling
                    onOpened: row => discover.openResult(row)
                }
                Item { width: 1; height: 24 }
            }
        }
    }

    // Without a search: histories, hot keywords, hot rooms.
    Flickable {
        id: scroller
        objectName: "discoverScroller"
        anchors.fill: parent
        visible: discover.query === ""
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroller.width

            Item { width: 1; height: 16 }

            // 1. Watch history.
            Column {
                width: parent.width
                visible: discover.watchHistory.count > 0
                SectionTitle {
                    objectName: "watchSection"
                    x: page.margin
                    width: parent.width - 2 * page.margin
                    title: "观看历史"
                    subtitle: "最近看过的直播间"
                    icon: "history"
                    actionText: "清空"
                    onActionTriggered: discover.clearWatchHistory()
                }
                Item { width: 1; height: 12 }
                ListView {
                    id: watchRow
                    objectName: "watchRow"
                    width: parent.width
                    height: 96
                    orientation: ListView.Horizontal
                    spacing: 10
                    leftMargin: page.margin
                    rightMargin: page.margin
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: discover.watchHistory
                    delegate: WatchedRoomCard {}
                }
                Item { width: 1; height: 22 }
            }

            // 2. Search history.
            Column {
                width: parent.width
                visible: discover.searchHistory.length > 0
                SectionTitle {
                    objectName: "searchSection"
                    x: page.margin
                    width: parent.width - 2 * page.margin
                    title: "搜索历史"
                    icon: "search"
                    actionText: "清空"
                    onActionTriggered: discover.clearSearchHistory()
                }
                Item { width: 1; height: 12 }
                Flow {
                    objectName: "searchHistoryChips"
                    x: page.margin
                    width: parent.width - 2 * page.margin
                    spacing: 8
                    Repeater {
                        model: discover.searchHistory
                        delegate: KeywordChip {
                            required property string modelData
                            required property int index
                            objectName: "historyChip" + index
                            text: modelData
                            onClicked: discover.search(modelData)
                            onActiveFocusChanged: if (activeFocus) hubScrolling.reveal(this)
                        }
                    }
                }
                Item { width: 1; height: 22 }
            }

            // 3. Hot keywords, the first three highlighted.
            SectionTitle {
                objectName: "hotKeywordSection"
                x: page.margin
                width: parent.width - 2 * page.margin
                title: "热门搜索"
                subtitle: "大家都在看"
                icon: "local_fire_department"
            }
            Item { width: 1; height: 12 }
            Flow {
                objectName: "hotKeywordChips"
                x: page.margin
                width: parent.width - 2 * page.margin
                spacing: 8
                Repeater {
                    model: discover.hotKeywords
                    delegate: KeywordChip {
                        required property string modelData
                        required property int index
                        objectName: "hotChip" + index
                        text: modelData
                        highlighted: index < 3
                        rank: index + 1
                        onClicked: discover.search(modelData)
                        onActiveFocusChanged: if (activeFocus) hubScrolling.reveal(this)
                    }
                }
            }
            Item { width: 1; height: 22 }

            // 4. Hot rooms.
            SectionTitle {
                objectName: "hotRoomSection"
                x: page.margin
                width: parent.width - 2 * page.margin
                title: "热门直播"
                subtitle: "此刻最热"
                icon: "whatshot"
            }
            Item { width: 1; height: 14 }
            // A failed load is silent: "暂无直播", as for no rooms.
            StatusView {
                objectName: "hotStatus"
                x: page.margin
                width: parent.width - 2 * page.margin
                height: implicitHeight
                load: discover.load
                emptyText: "暂无直播"
            }
            RoomGrid {
                objectName: "hotGrid"
                visible: discover.load.ready
                model: discover.hotRooms
                prefix: "hotTile"
                scrolling: hubScrolling
                onOpened: row => discover.openHotRoom(row)
            }
            Item { width: 1; height: 32 }
        }
    }

    // A grid of room tiles; the arrow keys move between them.
    component RoomGrid: Grid {
        id: grid
        property alias model: tiles.model
        property string prefix: "tile"
        property PullToRefresh scrolling
        signal opened(int row)

        x: page.margin
        width: parent.width - 2 * page.margin
        height: visible ? implicitHeight : 0
        columns: page.columns
        columnSpacing: 12
        rowSpacing: 14
        readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

        function focusTile(i) {
            if (i >= 0 && i < tiles.count)
                tiles.itemAt(i).forceActiveFocus(Qt.TabFocusReason)
        }

        Repeater {
            id: tiles
            delegate: RoomCard {
                required property int index
                required roomId
                required title
                required coverUrl
                required category
                required status
                required viewerCount
                required hostNickname
                required hostAvatarUrl
                objectName: grid.prefix + index
                width: grid.tileWidth
                height: grid.tileWidth / 0.84
                onClicked: grid.opened(index)
                onActiveFocusChanged: if (activeFocus) grid.scrolling.reveal(this)
                Keys.onLeftPressed: grid.focusTile(index - 1)
                Keys.onRightPressed: grid.focusTile(index + 1)
                Keys.onUpPressed: grid.focusTile(index - grid.columns)
                Keys.onDownPressed: grid.focusTile(index + grid.columns)
            }
        }
    }

    // One card of the watch-history row: cover square, when, title, host.
    component WatchedRoomCard: Item {
        id: card
        required property int index
        required property string roomId
        required property string title
        required property string subtitle
        required property string watchedAgo
        objectName: "watchedCard" + index
        width: 150
        height: 96
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: title
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                discover.openWatched(index)
                event.accepted = true
            }
        }
        onActiveFocusChanged: if (activeFocus) {
            ListView.view.positionViewAtIndex(index, ListView.Contain)
            hubScrolling.reveal(ListView.view)
        }

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "white"
            border.color: AppTheme.hairline
            border.width: 0.8
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "black"
            opacity: cardMouse.pressed ? 0.06 : (cardMouse.containsMouse ? 0.03 : 0)
        }

        GradientRect {
            id: cover
            objectName: "watchedCover"
            x: 10
            y: 10
            width: 36
            height: 36
            radius: 10
            colors: AppTheme.coverGradient(card.roomId)
            Icon {
                anchors.centerIn: parent
                name: "play_arrow"
                size: 20
                color: "white"
            }
        }
        AppText {
            objectName: "watchedAgo"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: cover.top
            anchors.left: cover.right
            anchors.leftMargin: 6
            horizontalAlignment: Text.AlignRight
            text: card.watchedAgo
            role: AppText.Caption
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AppText {
            objectName: "watchedTitle"
            x: 10
            y: cover.y + cover.height + 8
            width: parent.width - 20
            text: card.title
            role: AppText.BodyMedium
            font.weight: Font.Bold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AppText {
            objectName: "watchedSubtitle"
            x: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: parent.width - 20
            text: card.subtitle
            role: AppText.Caption
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        MouseArea {
            id: cardMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: discover.openWatched(card.index)
        }
        FocusRing {
            shown: card.activeFocus
            radius: 17
        }
    }
}
