/*
 * Checks the texts users type about themselves and their rooms, and yields them in the form to be
 * stored. Each check trims first, then tests the result and throws a 400 with a message for the
 * user if it does not pass. Callers must keep the returned text, not their input, because
 * trimming, upper-casing or a default may have changed it.
 */
#include "profile_rules.h"

#include "http_call.h"

#include <QRegularExpression>

namespace localsvc {

namespace {

// Characters a reader cannot see or that reshape the line around them:
// control characters, line breaks and direction overrides. The zero-width
// joiner stays allowed, emoji sequences need it.
bool hasHiddenCharacters(const QString& text)
{
    // Goes by code point, because the halves of a surrogate pair would be classed as surrogates
    // and hide what the character is.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        // Covers tabs, carriage returns and line feeds; the two separator classes are U+2028 and
        // U+2029.
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        case QChar::Other_Format:
            // Refuses, for example, the zero-width space U+200B and the override U+202E.
            if (c != 0x200D)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Length as a reader counts it: one per character, emoji included.
qsizetype characters(const QString& text)
{
    // An emoji outside the basic plane is 2 in QString::size() but 1 here. A joined sequence
    // counts its parts: three people with two joiners are 5.
    return text.toUcs4().size();
}

} // namespace

QString checkedNickname(const QString& nickname)
{
    const QString text = nickname.trimmed();
    // Tested after trimming, so a nickname made of spaces is empty too.
    if (text.isEmpty())
        throw badRequest(QStringLiteral("昵称不能为空"));
    if (hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("昵称不能包含换行或控制字符"));
    if (characters(text) > kNicknameMaxLength)
        throw badRequest(QStringLiteral("昵称最长 %1 个字符").arg(kNicknameMaxLength));
    return text;
}

// Unlike a nickname, a bio may be empty: that is how a user clears it.
QString checkedBio(const QString& bio)
{
    const QString text = bio.trimmed();
    if (hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("个性签名不能包含换行或控制字符"));
    if (characters(text) > kBioMaxLength)
        throw badRequest(QStringLiteral("个性签名最长 %1 个字符").arg(kBioMaxLength));
    return text;
}

// A title is required, so blank text is refused and not replaced by a default.
QString checkedRoomTitle(const QString& title)
{
    const QString text = title.trimmed();
    if (text.isEmpty())
        throw badRequest(QStringLiteral("请填写直播标题"));
    if (hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("直播标题不能包含换行或控制字符"));
    if (characters(text) > kRoomTitleMaxLength)
        throw badRequest(QStringLiteral("直播标题最长 %1 个字符").arg(kRoomTitleMaxLength));
    return text;
}

QString checkedRoomCategory(const QString& category)
{
    const QString text = category.trimmed();
    // A blank category is no error and gets the general one.
    if (text.isEmpty())
        return QStringLiteral("综合");
    if (hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("分类不能包含换行或控制字符"));
    if (characters(text) > kRoomCategoryMaxLength)
        throw badRequest(QStringLiteral("分类最长 %1 个字符").arg(kRoomCategoryMaxLength));
    return text;
}

QString checkedRealName(const QString& name)
{
    const QString text = name.trimmed();
    const qsizetype length = characters(text);
    // From 2 to 30 characters, counted after trimming. All failures share one message.
    if (length < 2 || length > 30 || hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("请填写真实姓名"));
    return text;
}

QString checkedIdNumber(const QString& number)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{17}[0-9X]$"));
    // Upper-cased before the match, so a final "x" is accepted and returned as "X". The pattern
    // wants 17 digits followed by a digit or X, 18 characters in all.
    const QString text = number.trimmed().toUpper();
    if (!re.match(text).hasMatch())
        throw badRequest(QStringLiteral("请输入 18 位居民身份证号"));
    return text;
}

} // namespace localsvc
