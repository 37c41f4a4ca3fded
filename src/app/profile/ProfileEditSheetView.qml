import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Corvane

// "编辑资料": nickname, signature and an avatar from the offered set. Closes
// with {save: true, nickname, bio, avatarUrl} on "保存"; any other way out
// (取消, Esc, a tap beside the sheet) is a cancel.
AppSheet {
    id: view
    objectName: "profileEditSheet"
    maxHeightRatio: 0.9
    // The chosen avatar ("" for none); starts as the user's current one.
    property string chosen: args.avatarUrl || ""
    readonly property var avatars: args.avatars || []
    implicitHeight: body.implicitHeight + 24

    function finish(save) {
        view.dismiss(save
            ? { save: true, nickname: nicknameField.text, bio: bioField.text, avatarUrl: view.chosen }
            : undefined)
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: Math.min(520, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 10

            AppText {
                text: "编辑资料"
                role: AppText.TitleLarge
            }

            AppText { text: "昵称"; role: AppText.BodyMedium; color: AppTheme.textSecondary }
            TextField {
                id: nicknameField
                objectName: "nicknameField"
                Layout.fillWidth: true
                implicitHeight: 44
                text: view.args.nickname || ""
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fieldHintSize
                focus: true
                onAccepted: view.finish(true)
                background: Rectangle {
                    radius: AppTheme.fieldRadius
                    color: AppTheme.softFill
                    border.width: nicknameField.activeFocus ? AppTheme.fieldFocusedBorderWidth : 0
                    border.color: AppTheme.accent
                }
            }

            AppText { text: "个性签名"; role: AppText.BodyMedium; color: AppTheme.textSecondary }
            TextArea {
                id: bioField
                objectName: "bioField"
                Layout.fillWidth: true
                implicitHeight: 72
                text: view.args.bio || ""
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fieldHintSize
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                // Tab moves on rather than typing a tab.
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: avatarGrid.count > 0 ? avatarGrid.itemAt(0) : cancelButton
                background: Rectangle {
                    radius: AppTheme.fieldRadius
                    color: AppTheme.softFill
                    border.width: bioField.activeFocus ? AppTheme.fieldFocusedBorderWidth : 0
                    border.color: AppTheme.accent
                }
            }

            AppText {
                Layout.topMargin: 6
                text: "选择头像"
                role: AppText.TitleMedium
            }
            AppText {
                objectName: "noAvatars"
                visible: view.avatars.length === 0
                text: "头像清单暂不可用"
                role: AppText.BodyMedium
                color: AppTheme.textHint
            }
            Grid {
                id: grid
                objectName: "avatarGrid"
                visible: view.avatars.length > 0
                Layout.preferredWidth: Math.min(body.width, 4 * 72 + 3 * spacing)
                columns: 4
                spacing: 10
                readonly property real cell: (width - 3 * spacing) / 4
                Repeater {
                    id: avatarGrid
                    model: view.avatars
                    delegate: Item {
                        id: choice
                        required property string modelData
                        required property int index
                        readonly property bool selected: modelData === view.chosen
                        objectName: "avatarChoice" + index
                        width: grid.cell
                        height: grid.cell
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "头像 " + (index + 1)
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                event.accepted = true
                                view.chosen = choice.modelData
                            }
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: Math.min(parent.width, parent.height)
                            height: width
                            radius: width / 2
                            color: AppTheme.placeholderFill
                            border.width: choice.selected ? 3 : 0
                            border.color: AppTheme.accent
                            Image {
                                id: picture
                                anchors.fill: parent
                                anchors.margins: choice.selected ? 4 : 0
                                source: AppTheme.resolveAssetUrl(choice.modelData)
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                visible: status === Image.Ready
                                layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                                layer.effect: OpacityMask {
                                    maskSource: Rectangle {
                                        width: picture.width
                                        height: picture.height
                                        radius: width / 2
                                    }
                                }
                                sourceSize.width: 160
                                sourceSize.height: 160
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: view.chosen = choice.modelData
                        }
                        FocusRing { shown: choice.activeFocus; radius: width / 2 + 3 }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 12
                Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    Layout.fillWidth: true
                    implicitHeight: 44
                    text: "取消"
                    onClicked: view.finish(false)
                }
                GradientButton {
                    objectName: "saveButton"
                    Layout.fillWidth: true
                    implicitHeight: 44
                    label: "保存"
                    onClicked: view.finish(true)
                }
            }
        }
    }
}
