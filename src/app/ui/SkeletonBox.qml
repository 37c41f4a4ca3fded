import QtQuick
import Corvane

// A soft block standing in for text that is still loading.
Rectangle {
    implicitWidth: 120
    implicitHeight: 12
    radius: 6
    color: AppTheme.softFill
}
