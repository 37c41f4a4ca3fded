import QtQuick
import Qt5Compat.GraphicalEffects
import Corvane

// A drop shadow for `layer.effect`, given as colour, downward offset and blur
// (the soft shadow of the theme by default). Drawn only by hardware-backed
// scene graphs; the software renderer shows the item without it.
DropShadow {
    property real blur: AppTheme.softShadowBlur
    property real offsetY: AppTheme.softShadowOffsetY

    color: AppTheme.softShadowColor
    verticalOffset: offsetY
    horizontalOffset: 0
    radius: blur
    samples: Math.ceil(blur) * 2 + 1
    transparentBorder: true
}
