import QtQuick
import Qt5Compat.GraphicalEffects
import Corvane

// A drop shadow for `layer.effect`, given as colour, downward offset and blur
// (the soft shadow of the theme by default). It is a shader effect, which the
// software scene graph cannot draw: an item layered with it would vanish
// whole there, so every user enables its layer only when
// `GraphicsInfo.api !== GraphicsInfo.Software` and the item then shows
// without its shadow. The same holds for the OpacityMask crops.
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
