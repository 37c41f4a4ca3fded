#include "profile_rules.h"

#include "http_call.h"

namespace localsvc {

namespace {

// Characters a reader cannot see or that reshape the line around them:
// control characters, line breaks and direction overrides. The zero-width
// joiner stays allowed, emoji sequences need it.
bool hasHiddenCharacters(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        case QChar::Other_Format:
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
    return text.toUcs4().size();
}

} // namespace

QString checkedNickname(const QString& nickname)
{
    const QString text = nickname.trimmed();
    if (text.isEmpty())
        throw badRequest(QStringLiteral("昵称不能为空"));
    if (hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("昵称不能包含换行或控制字符"));
    if (characters(text) > kNicknameMaxLength)
        throw badRequest(QStringLiteral("昵称最长 %1 个字符").arg(kNicknameMaxLength));
    return text;
}

QString checkedBio(const QString& bio)
{
    const QString text = bio.trimmed();
    if (hasHiddenCharacters(text))
        throw badRequest(QStringLiteral("个性签名不能包含换行或控制字符"));
    if (characters(text) > kBioMaxLength)
        throw badRequest(QStringLiteral("个性签名最长 %1 个字符").arg(kBioMaxLength));
    return text;
}

} // namespace localsvc
