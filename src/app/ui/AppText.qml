import QtQuick
import Corvane

// The text element of every view. Plain by default: a title, nickname or
// message from the service that looks like markup (an <img> tag, say) is shown
// as written and never makes the client fetch anything. Styled text is only
// for content that was escaped first.
//
// Sizes come from the type scale by role (the values live in AppTheme):
//   HeadlineLarge 26 extra bold   HeadlineMedium 22 bold   TitleLarge 18 bold
//   TitleMedium 15 semi-bold      BodyLarge 15             BodyMedium 13
//   BodySmall 12 (secondary text) Caption 11 (secondary text)
// A title role brings its weight; a body role leaves the weight to the element
// (`role: AppText.BodyMedium; font.weight: Font.Bold` is a bold 13). With a
// role, do not also set font.pixelSize or font.pointSize: the role wins.
//
// Without a role nothing is imposed, for the sizes an element defines for
// itself off the scale: the LIVE badge and badge counts (9), glass pills, pill
// tags and the bottom bar labels (10), the password rule chips (10.5), the room
// card's category tag (9.5) and title (13.5), the login subtitle and links
// (12.5), dialog text, outlined buttons, tabs and the stream placeholder (14),
// section and sheet titles (17), the home brand line (20), the login and splash
// titles (24, 27), icons and avatar initials; and the component sizes AppTheme
// names (page header, chips, field hints, notices, dialog buttons).
Text {
    id: root

    enum Role {
        None,
        HeadlineLarge,
        HeadlineMedium,
        TitleLarge,
        TitleMedium,
        BodyLarge,
        BodyMedium,
        BodySmall,
        Caption
    }

    property int role: AppText.None

    // Pixel size and weight (0: the element's own) per role, in Role order.
    readonly property var scale: [
        [0, 0],
        [AppTheme.headlineLargeSize, AppTheme.headlineLargeWeight],
        [AppTheme.headlineMediumSize, AppTheme.headlineMediumWeight],
        [AppTheme.titleLargeSize, AppTheme.titleLargeWeight],
        [AppTheme.titleMediumSize, AppTheme.titleMediumWeight],
        [AppTheme.bodyLargeSize, 0],
        [AppTheme.bodyMediumSize, 0],
        [AppTheme.bodySmallSize, 0],
        [11, 0] // fine print under fields and cards, not one of the theme's steps
    ]
    readonly property var step: role > 0 && role < scale.length ? scale[role] : scale[0]

    textFormat: Text.PlainText
    color: role === AppText.BodySmall || role === AppText.Caption ? AppTheme.textSecondary : AppTheme.textPrimary

    // Binding elements rather than plain bindings, so that an element without
    // a role keeps whatever size and weight it sets itself.
    Binding {
        target: root
        property: "font.pixelSize"
        value: root.step[0] > 0 ? root.step[0] : 13
        when: root.step[0] > 0
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: root
        property: "font.weight"
        value: root.step[1] > 0 ? root.step[1] : Font.Normal
        when: root.step[1] > 0
        restoreMode: Binding.RestoreNone
    }
}
