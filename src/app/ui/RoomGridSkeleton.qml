import QtQuick
import Corvane

// Six loading tiles in the shape of the room grid; it does not scroll.
Item {
    id: root
    property int columns: 2
    readonly property int tileCount: 6
    readonly property real columnSpacing: 12
    readonly property real rowSpacing: 16
    readonly property real tileWidth: Math.max(0, (width - columnSpacing * (columns - 1)) / Math.max(1, columns))
    readonly property real tileHeight: tileWidth / 0.82
    readonly property int rows: Math.ceil(tileCount / Math.max(1, columns))

    implicitWidth: 360
    implicitHeight: rows * tileHeight + (rows - 1) * rowSpacing

    Grid {
        columns: Math.max(1, root.columns)
        columnSpacing: root.columnSpacing
        rowSpacing: root.rowSpacing

        Repeater {
            model: root.tileCount

            Item {
                objectName: "skeletonTile"
                width: root.tileWidth
                height: root.tileHeight

                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: lines.top
                    anchors.bottomMargin: 10
                    radius: 18
                    color: AppTheme.softFill
                }

                Column {
                    id: lines
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    spacing: 7

                    SkeletonBox {
                        width: Math.min(130, root.tileWidth)
                        height: 13
                    }
                    SkeletonBox {
                        width: Math.min(80, root.tileWidth)
                        height: 11
                    }
                }
            }
        }
    }
}
