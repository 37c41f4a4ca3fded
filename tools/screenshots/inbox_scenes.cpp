// Scenes of the "消息" tab: notifications of every kind with a filter, the
// conversations, and both empty.
#include "home.h"
#include "inbox.h"
#include "scene.h"

#include <QDateTime>

using screenshots::Scene;

namespace {

// Feeds the inbox with made-up notifications and conversations and shows it in its tab of the home
// shell. showInbox() scripts the replies, starts the client, switches to tab 3 and returns the
// inbox once it has loaded, so that a scene can then set a filter or pick the conversations. Times
// are counted back from the present, because fixed ones would be of a different age at each run:
// at 12:00:00 UTC, ago(3) gives 11:57:00 of the same day.
std::string ago(int minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate).toStdString();
}

Json notifications()
{
    // The entries differ in what they leave out: only the first has a roomId, 3 and 5 have no
    // body, and 1 and 2 have no readAt, which makes them the unread ones. Entry 4 has markup in
    // its title, to show how it is drawn.
    return Json::array({
        { { "id", "1" }, { "kind", "live" }, { "title", "夜行者 开播了" }, { "body", "深夜电台 · 陪你聊到天亮" },
            { "roomId", "r1" }, { "createdAt", ago(3) } },
        { { "id", "2" }, { "kind", "gift" }, { "title", "小鹿 送出 告白气球 ×1" },
            { "body", "感谢你的支持！礼物收益已计入收益中心，可在我的-收益中心查看明细。" }, { "createdAt", ago(45) } },
        { { "id", "3" }, { "kind", "follow" }, { "title", "Moonlight 月光 关注了你" }, { "createdAt", ago(180) },
            { "readAt", ago(100) } },
        { { "id", "4" }, { "kind", "system" }, { "title", "<img src=http://example.invalid/x.png> 系统通知" },
            { "body", "账号安全提醒：请勿向他人透露验证码。" }, { "createdAt", ago(60 * 30) }, { "readAt", ago(60) } },
        { { "id", "5" }, { "kind", "gift" }, { "title", "阿茶 送出 玫瑰 ×3" }, { "createdAt", ago(60 * 50) },
            { "readAt", ago(60) } },
    });
}

Json conversations()
{
    return Json::array({
        { { "peerId", "h1" }, { "nickname", "小鹿" }, { "lastContent", "今晚九点开播，记得来呀～" },
            { "lastCreatedAt", ago(2) }, { "unread", 2 } },
        { { "peerId", "h2" }, { "nickname", "Moonlight 月光" }, { "lastContent", "谢谢你的礼物！" },
            { "lastCreatedAt", ago(90) }, { "unread", 0 } },
        { { "peerId", "h3" }, { "nickname", "阿茶" }, { "lastContent", "好的，下次见" },
            { "lastCreatedAt", ago(60 * 26) }, { "unread", 0 } },
    });
}

InboxScreen* showInbox(Scene& s, const Json& n, const Json& c, bool switchLate = false)
{
    s.app().signIn(Json { { "id", "me" }, { "nickname", "星河" }, { "role", "user" } });
    // Two here and two below agree with the filled lists: notifications 1 and 2 are unread, and
    // conversation h1 has two unread messages.
    s.service().onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 2 } });
    s.service().onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 2 } });
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms"), Json { { "items", Json::array() } });
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    s.service().onJson("GET", QStringLiteral("/api/v1/notifications"), n);
    s.service().onJson("GET", QStringLiteral("/api/v1/messages/conversations"), c);
    if (!s.showMain())
        return nullptr;
    if (!s.waitUntil([&] { return s.root()->findChild<HomeScreen*>() != nullptr; })) {
        s.fail(QStringLiteral("no home shell"));
        return nullptr;
    }
    // With switchLate the tab stays hidden for now. The wait below relies on the shell creating
    // the inbox before its tab is shown.
    if (!switchLate)
        s.root()->findChild<HomeScreen*>()->_switchTab(3);
    InboxScreen* inbox = nullptr;
    if (!s.waitUntil([&] {
            inbox = s.root()->findChild<InboxScreen*>();
            return inbox && !inbox->loading();
        })) {
        s.fail(QStringLiteral("the inbox did not load"));
        return nullptr;
    }
    if (switchLate) {
        // The tab loaded while hidden, then the window changed size.
        s.resize(QSize(1080, 960));
        // The condition never holds, so this is a pause of the full 300 in which the hidden tab
        // can take the new size. The false result is expected and not checked.
        s.waitUntil([] { return false; }, 300);
        s.root()->findChild<HomeScreen*>()->_switchTab(3);
    }
    return inbox;
}

} // namespace

CORVANE_SCENE("inbox-notifications", [](Scene& s) { showInbox(s, notifications(), conversations()); });

CORVANE_SCENE("inbox-filter-gift", [](Scene& s) {
    s.resize(QSize(420, 760));
    // The filter is set only on a loaded inbox. Of the five entries, 2 and 5 are gifts.
    if (InboxScreen* inbox = showInbox(s, notifications(), conversations()))
        inbox->setFilter(QStringLiteral("gift"));
});

CORVANE_SCENE("inbox-conversations", [](Scene& s) {
    if (InboxScreen* inbox = showInbox(s, notifications(), conversations()))
        inbox->setSegment(1);
});

CORVANE_SCENE("inbox-empty", [](Scene& s) { showInbox(s, Json::array(), Json::array()); });

CORVANE_SCENE("inbox-conversations-empty", [](Scene& s) {
    s.resize(QSize(1600, 900));
    if (InboxScreen* inbox = showInbox(s, Json::array(), Json::array()))
        inbox->setSegment(1);
});

CORVANE_SCENE("inbox-opened-later", [](Scene& s) { showInbox(s, notifications(), conversations(), true); });
