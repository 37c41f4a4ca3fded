import QtQuick
import Corvane

// The text element of every view. Plain by default: a title, nickname or
// message from the service that looks like markup (an <img> tag, say) is shown
// as written and never makes the client fetch anything. Styled text is only
// for content that was escaped first.
Text {
    textFormat: Text.PlainText
    color: AppTheme.textPrimary
}
