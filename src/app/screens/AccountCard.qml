import QtQuick

// A white card of radius 20 with a hairline border that holds the form of
// an account screen inside an inner margin.
Rectangle {
    id: card
    property real padding: 20
    default property alias content: inner.data

    radius: 20
    color: "white"
    border.width: 0.8
    border.color: "#E9EDF5"
    implicitHeight: inner.implicitHeight + 2 * padding

    Column {
        id: inner
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 14
    }
}
