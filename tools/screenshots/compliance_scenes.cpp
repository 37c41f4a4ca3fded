// Scenes of the compliance settings page: its top (rules and limits), its
// lower cards (privacy, minor protection, forbidden practices, notices), and
// the whole page at the narrowest supported width.
#include "scene.h"

#include "compliance.h"

using screenshots::Scene;

namespace {

// A signed-in viewer whose service answers every card.
void scriptService(Scene& s)
{
    s.app().signIn(Json { { "id", "u7" }, { "nickname", "小鹿" } });
    FakeService& svc = s.service();
    svc.setJson("GET", "/api/v1/compliance/reward-rules",
        Json { { "title", "Velmora 打赏规则" }, { "version", "2024.3" },
            { "content", "打赏是对主播的自愿支持。请根据自身经济能力理性消费，平台不鼓励任何形式的攀比打赏。" },
            { "rules",
                Json::array({ "虚拟礼物为自愿赠与，不支持反向兑换现金", "平台不向未成年人提供打赏服务",
                    "单笔超过提醒阈值时需二次确认", "可随时在本页设置单次与单日限额" }) } });
    svc.setJson("GET", "/api/v1/compliance/negative-list",
        Json { { "items",
            Json::array({ "以虚假承诺诱导用户打赏", "组织或参与打赏榜单炒作、刷榜", "诱导未成年人打赏或冒用他人身份",
                "以返现、抽奖等名义变相营利" }) } });
    svc.setJson("GET", "/api/v1/compliance/notices",
        Json::array({ Json { { "title", "关于规范直播打赏行为的公告" },
                          { "content", "即日起，单日打赏金额超过限额的请求将被拒绝，请提前设置合适的限额。" } },
            Json { { "title", "未成年人保护升级" }, { "content", "8 岁以下用户禁止打赏，8-16 岁需监护人同意。" } },
            Json { { "title", "榜单匿名展示上线" }, { "content", "你可以在本页关闭贡献榜公开展示。" } } }));
    svc.setJson("GET", "/api/v1/compliance/reward-limits",
        Json { { "singleMaxCents", 20000 }, { "dailyMaxCents", 100000 }, { "remindEnabled", true },
            { "remindThresholdCents", 50000 } });
    svc.setJson("GET", "/api/v1/compliance/minor-protection",
        Json { { "ageBand", "adult" }, { "verificationStatus", "verified" } });
    svc.setJson("GET", "/api/v1/me/rank-visibility", Json { { "rankPublic", true } });
}

// The page filling the window, once its load has ended.
QQuickItem* showPage(Scene& s)
{
    scriptService(s);
    QQuickItem* page = s.showComponent(QStringLiteral("ComplianceScreenView"), { { "requestId", 1 } });
    if (!page)
        return nullptr;
    auto* screen = qobject_cast<ComplianceScreen*>(page->property("screen").value<QObject*>());
    if (!screen || !s.waitUntil([&] { return !screen->loading(); })) {
        s.fail(QStringLiteral("the compliance page did not load"));
        return nullptr;
    }
    return page;
}

} // namespace

CORVANE_SCENE("compliance-top", [](Scene& s) { showPage(s); });

CORVANE_SCENE("compliance-bottom", [](Scene& s) {
    // Tall enough for the four lower cards at once.
    s.resize(QSize(1280, 1000));
    if (!showPage(s))
        return;
    s.settle();
    QQuickItem* scroller = s.find(QStringLiteral("complianceScroller"));
    QQuickItem* privacy = s.find(QStringLiteral("privacyCard"));
    const qreal top
        = privacy->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 12;
    const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
    scroller->setProperty("contentY", qMax(0.0, qMin(top, end)));
});

CORVANE_SCENE("compliance-narrow", [](Scene& s) {
    s.resize(QSize(420, 900));
    showPage(s);
});
