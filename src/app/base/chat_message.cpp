/*
 * Builds a chat line from either of two JSON shapes: live frames nest the sender and the gift in
 * objects, history rows keep everything flat under snake-case keys.
 */
#include "chat_message.h"

#include "json_read.h"

ChatMessage ChatMessage::fromWs(const Json& json)
{
    const Json& o = jr::object(json, "chat frame");
    ChatMessage m;
    m.type = jr::text(o, "type", QStringLiteral("chat"));
    const Json* user = jr::optionalObject(o, "user");
    const std::optional<QString> userNick = user ? jr::textOrNone(*user, "nickname") : std::nullopt;
    const std::optional<QString> topNick = jr::textOrNone(o, "nickname");
    // The nested name wins; the top-level one serves frames whose user is absent or has no
    // nickname.
    m.nickname = userNick ? userNick : topNick;
    m.content = jr::text(o, "content", QString());
    if (const Json* gift = jr::optionalObject(o, "gift")) {
        m.giftName = jr::textOrNone(*gift, "name");
        // Without a count the field stays empty instead of taking the default 0.
        if (jr::member(*gift, "count"))
            m.giftCount = jr::integerPart(*gift, "count", 0);
    }
    // Neither value is kept in the message; the calls are there for their check.
    jr::expectText(o, "messageId");
    jr::expectText(o, "createdAt");
    return m;
}

ChatMessage ChatMessage::fromHistory(const Json& json)
{
    const Json& o = jr::object(json, "chat history entry");
    ChatMessage m;
    m.type = jr::text(o, "kind", QStringLiteral("chat"));
    m.nickname = jr::textOrNone(o, "nickname");
    m.content = jr::text(o, "content", QString());
    // The service names the gift in history rows too; without it the line
    // reads as an unnamed gift.
    m.giftName = jr::textOrNone(o, "gift_name");
    // As in fromWs, a missing count stays empty.
    if (jr::member(o, "gift_count"))
        m.giftCount = jr::integerPart(o, "gift_count", 0);
    jr::expectText(o, "created_at");
    return m;
}
