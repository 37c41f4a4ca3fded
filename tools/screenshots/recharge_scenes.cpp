// Scenes of the wallet page: a viewer with packages, both kinds of channel
// and past orders (top and lower half), the narrowest window with a typed
// exchange amount, and a first visit with nothing to show.
#include "scene.h"

#include "recharge.h"

using screenshots::Scene;

namespace {

// Must run before the page is created, because the page loads from these answers. The empty flag
// zeroes both balances and all three lists together.
void scriptService(Scene& s, bool empty)
{
    s.app().signIn(Json { { "id", "u7" }, { "nickname", "小鹿" }, { "balanceCents", empty ? 0 : 20050 },
        { "starCoinBalance", empty ? 0 : 9332 } });
    FakeService& svc = s.service();
    if (empty) {
        // Empty lists are still scripted as proper answers, so the page can finish loading and
        // show its empty state instead of an error.
        svc.setJson("GET", "/api/v1/wallet/packages", Json::array());
        svc.setJson("GET", "/api/v1/pay/channels", Json::array());
        svc.setJson("GET", "/api/v1/wallet/recharges", Json::array());
        return;
    }
    Json packages = Json::array();
    // Each amount yields the whole package: 30 gives the id "pkg-30", 3000 cents and a label of
    // 300 star coins. The narrow scene selects "pkg-30" by that id, so 30 has to stay in the list.
    for (int yuan : { 6, 30, 68, 128, 328, 648 })
        packages.push_back(Json { { "id", "pkg-" + std::to_string(yuan) }, { "amountCents", yuan * 100 },
            { "label", "可兑 " + std::to_string(yuan * 10) + " 星币" }, { "bonusCents", 0 } });
    svc.setJson("GET", "/api/v1/wallet/packages", packages);
    svc.setJson("GET", "/api/v1/pay/channels",
        Json::array({ { { "channel", "sandbox" }, { "label", "沙盒支付（模拟）" }, { "live", false } },
            { { "channel", "alipay" }, { "label", "支付宝" }, { "live", true } },
            { { "channel", "wechat" }, { "label", "微信支付" }, { "live", false } } }));
    svc.setJson("GET", "/api/v1/wallet/recharges",
        Json::array({ { { "orderNo", "R20261217093015482913" }, { "amountCents", 3000 }, { "status", "paid" } },
            { { "orderNo", "R20261216211540118420" }, { "amountCents", 600 }, { "status", "pending" } },
            { { "orderNo", "R20261201080000000001" }, { "amountCents", 12800 }, { "status", "paid" } } }));
}

// Returns the page's C++ object once loading is over, or null with the reason recorded in the
// scene, so callers need only test the pointer.
RechargeScreen* showPage(Scene& s, bool empty = false)
{
    scriptService(s, empty);
    QQuickItem* page = s.showComponent(QStringLiteral("RechargeScreenView"), { { "requestId", 1 } });
    if (!page)
        return nullptr;
    // The cast gives null when the property is missing or holds another type. The test below
    // checks for that before it calls loading().
    auto* screen = qobject_cast<RechargeScreen*>(page->property("screen").value<QObject*>());
    if (!screen || !s.waitUntil([&] { return !screen->loading(); })) {
        s.fail(QStringLiteral("the wallet page did not load"));
        return nullptr;
    }
    return screen;
}

void scrollToEnd(Scene& s)
{
    s.settle();
    QQuickItem* scroller = s.find(QStringLiteral("rechargeScroller"));
    // Content shorter than the view would give a negative offset, so it is held at 0: 700 in a 900
    // high view stays at 0, while 1500 scrolls to 600.
    scroller->setProperty("contentY", qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
}

} // namespace

CORVANE_SCENE("recharge-top", [](Scene& s) { showPage(s); });

CORVANE_SCENE("recharge-bottom", [](Scene& s) {
    if (showPage(s))
        scrollToEnd(s);
});

CORVANE_SCENE("recharge-narrow", [](Scene& s) {
    s.resize(QSize(420, 900));
    // The amount and the package are set only after loading, when the scripted packages have
    // arrived and there is something to select.
    if (RechargeScreen* screen = showPage(s)) {
        screen->setExchangeAmount(QStringLiteral("2.35"));
        screen->selectPackage(QStringLiteral("pkg-30"));
    }
});

CORVANE_SCENE("recharge-wide", [](Scene& s) {
    s.resize(QSize(1600, 1000));
    showPage(s);
});

CORVANE_SCENE("recharge-empty", [](Scene& s) { showPage(s, /*empty=*/true); });
