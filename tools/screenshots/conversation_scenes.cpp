// Scenes of one private conversation: a history from both sides, an empty
// conversation, a narrow window with a long message, and a send under way.
#include "chat_detail.h"
#include "home.h"
#include "scene.h"

#include <QCoroTask>

using screenshots::Scene;

namespace {

// Each scene calls openConversation(), which signs in, scripts the fake service, starts the
// client, opens the chat page over the home shell and returns once the history has loaded. The
// path held here serves the history by GET, a sent message by POST and, with a suffix, the read
// mark. Replies needed at start are set before showMain(), since the client asks for them as it
// comes up. The scenes differ in window size, in the history handed over and in what they do once
// the page is there.
const QString kMessages = QStringLiteral("/api/v1/messages/p1");

// The sender alone decides the rest: "me" gives receiver p1 and no avatar, while any other sender
// gives receiver "me" with the peer's nickname and avatar.
Json msg(const char* id, const char* sender, const char* content, const char* at)
{
    // Made a std::string so that the text is compared and not the two pointers.
    const bool own = std::string(sender) == "me";
    return Json { { "id", id }, { "senderId", sender }, { "receiverId", own ? "p1" : "me" },
        { "senderNickname", own ? "星河" : "晚风电台·林溪" }, { "senderAvatarUrl", own ? "" : "/uploads/p1.png" },
        { "content", content }, { "createdAt", at } };
}

// Signed in, the conversation with the host opened from the inbox.
ChatDetailScreen* openConversation(Scene& s, QSize size, const Json& history)
{
    s.resize(size);
    s.app().signIn(Json { { "id", "me" }, { "nickname", "星河" } });
    s.service().onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 0 } });
    s.service().onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 1 } });
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms"), Json { { "items", Json::array() } });
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    s.service().onJson("GET", kMessages, history);
    s.service().onJson("POST", kMessages + QStringLiteral("/read"), Json { { "ok", true } });
    s.service().on("GET", QStringLiteral("/uploads/p1.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(120, 120), QColor(0x7B, 0x61, 0xFF), QColor(0xFF, 0xF5, 0xE3)),
            "image/png"));
    if (!s.showMain())
        return nullptr;
    if (!s.waitUntil([&] { return s.root()->findChild<HomeScreen*>() != nullptr; })) {
        s.fail(QStringLiteral("no home shell"));
        return nullptr;
    }
    s.app().navigator()->openPage(QStringLiteral("ChatDetailScreen"),
        QVariantMap { { "peerId", "p1" }, { "peerName", "晚风电台·林溪" }, { "peerAvatarUrl", "/uploads/p1.png" } });
    ChatDetailScreen* chat = nullptr;
    // Finding the page is not enough, as it may still be loading its history. The pointer is
    // looked up afresh on each poll and can be null.
    if (!s.waitUntil([&] {
            chat = s.root()->findChild<ChatDetailScreen*>();
            return chat && !chat->loading();
        })) {
        s.fail(QStringLiteral("the conversation did not load"));
        return nullptr;
    }
    return chat;
}

Json history()
{
    return Json::array({
        msg("1", "p1", "谢谢你昨晚的小心心～今晚十点准时开播哦", "2024-05-01T13:58:00Z"),
        msg("2", "me", "好呀！我一定来", "2024-05-01T14:02:00Z"),
        msg("3", "p1", "今晚聊「第一次一个人旅行」，欢迎来分享你的故事", "2024-05-01T14:05:00Z"),
        msg("4", "me", "我去年一个人去了大理，在洱海边骑车骑了一整天，晚上还看到了银河。", "2024-05-01T14:09:00Z"),
        msg("5", "p1", "<b>太棒了</b> 等会儿直播间见", "2024-05-01T14:10:00Z"),
    });
}

} // namespace

CORVANE_SCENE("conversation-history", [](Scene& s) { openConversation(s, QSize(560, 860), history()); });

CORVANE_SCENE("conversation-empty", [](Scene& s) { openConversation(s, QSize(560, 860), Json::array()); });

CORVANE_SCENE("conversation-narrow", [](Scene& s) {
    Json h = history();
    h.push_back(msg("6", "me",
        "还有一件事想问：下次直播能不能讲讲你自己第一次出远门的经历？我觉得大家一定都很想听，"
        "尤其是怎么一个人做攻略、怎么安排路线，还有遇到的那些意外的小插曲。",
        "2024-05-01T14:12:00Z"));
    openConversation(s, QSize(420, 760), h);
});

CORVANE_SCENE("conversation-sending", [](Scene& s) {
    ChatDetailScreen* chat = openConversation(s, QSize(560, 860), history());
    if (!chat)
        return;
    // Held back, so the POST arrives but gets no answer and the picture catches the message in
    // mid-send. It has to be set before send().
    s.service().on("POST", kMessages, FakeReply::json(Json::object(), 201).hold());
    chat->setInput(QStringLiteral("马上就到！"));
    chat->send();
    if (!s.waitUntil([&] { return s.service().heldCount() == 1; }))
        s.fail(QStringLiteral("the message was not sent"));
});
