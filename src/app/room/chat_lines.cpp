/*
 * Holds the room's chat lines in arrival order and derives the drawn texts from the stored message
 * whenever a view asks for a role. Lines are added at the end and dropped from the front, and a
 * change of the list emits countChanged. The owner calls render() itself once its batch of changes
 * is complete.
 */
#include "chat_lines.h"

// A flat list: a valid parent is a row, and rows have no children.
int ChatLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

// Gift is tested first, so a gift line that also counts as a system line is still drawn as a gift.
QString ChatLines::kindOf(const ChatMessage& line)
{
    if (line.type == QLatin1String("gift"))
        return QStringLiteral("gift");
    if (line.isSystem())
        return QStringLiteral("system");
    return QStringLiteral("chat");
}

QString ChatLines::senderOf(const ChatMessage& line) { return line.nickname.value_or(QStringLiteral("游客")); }

// With neither name nor count set, the text reads "游客 送出 礼物 ×1".
QString ChatLines::giftTextOf(const ChatMessage& line)
{
    return senderOf(line) + QStringLiteral(" 送出 ") + line.giftName.value_or(QStringLiteral("礼物")) +
           QStringLiteral(" ×") + QString::number(line.giftCount.value_or(1));
}

QString ChatLines::richTextOf(const ChatMessage& line)
{
    const auto escape = [](const QString& text) {
        // Escape first, then break the lines; the other way round the inserted tags would be
        // escaped and shown as text.
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    return QStringLiteral("<b><font color=\"#FF4D6A\">") + escape(senderOf(line)) +
           QStringLiteral("&nbsp;&nbsp;</font></b>") + escape(line.content);
}

QVariant ChatLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_lines.size())
        return {};
    const ChatMessage& line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole: return line.content;
    case TypeRole: return line.type;
    case KindRole: return kindOf(line);
    case NicknameRole: return line.nicknameText();
    case GiftNameRole: return line.giftNameText();
    // A missing count stays an invalid QVariant, distinct from zero.
    case GiftCountRole: return line.giftCount ? QVariant(*line.giftCount) : QVariant();
    case SenderRole: return senderOf(line);
    case GiftTextRole: return giftTextOf(line);
    case SenderLabelRole: return senderOf(line) + QStringLiteral("  ");
    case RichTextRole: return richTextOf(line);
    default: return {};
    }
}

QHash<int, QByteArray> ChatLines::roleNames() const
{
    return {
        {TypeRole, "type"},
        {KindRole, "kind"},
        {NicknameRole, "nickname"},
        {ContentRole, "content"},
        {GiftNameRole, "giftName"},
        {GiftCountRole, "giftCount"},
        {SenderRole, "sender"},
        {GiftTextRole, "giftText"},
        {SenderLabelRole, "senderLabel"},
        {RichTextRole, "richText"},
    };
}

void ChatLines::append(const ChatMessage& line)
{
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    emit countChanged();
}

void ChatLines::append(const QList<ChatMessage>& lines)
{
    // An empty insert would announce a last row before the first.
    if (lines.isEmpty())
        return;
    const int first = int(m_lines.size());
    // The last row is inclusive: three lines added to ten announce rows 10 to 12.
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    m_lines.append(lines);
    endInsertRows();
    emit countChanged();
}

void ChatLines::removeFirst()
{
    if (m_lines.isEmpty())
        return;
    beginRemoveRows({}, 0, 0);
    m_lines.removeFirst();
    endRemoveRows();
    emit countChanged();
}

void ChatLines::clear()
{
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
    emit countChanged();
}
