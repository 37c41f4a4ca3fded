// Scenes of 收益中心: each of its four tabs with a host's history and with
// nothing yet, mostly at the narrowest width, two on a large desktop.
#include "scene.h"

#include "commerce.h"
#include "commerce_tabs.h"

using screenshots::Scene;

namespace {

const QSize phone(420, 900);
const QSize desktop(1680, 1000);

// The routes of every tab, answered for a host with some history or for a
// brand-new user.
void scriptService(Scene& s, bool history, Json mine = nullptr)
{
    // The user's figures agree with the tabs: 65550 is also the summary's withdrawable amount, and
    // 1280 the balance after the newest ledger entry.
    s.app().signIn(Json { { "id", "u7" }, { "nickname", "小鹿" }, { "withdrawableCents", history ? 65550 : 0 },
        { "starCoinBalance", history ? 1280 : 0 } });
    FakeService& svc = s.service();
    // The shares add up: 83840 + 38400 + 5760 = 128000. A new user gets an object without keys, so
    // the tab has to cope with missing fields.
    svc.setJson("GET", "/api/v1/earnings/summary",
        history ? Json { { "grossCents", 128000 }, { "hostCents", 83840 }, { "platformCents", 38400 },
            { "guildCents", 5760 }, { "orderCount", 42 }, { "withdrawableCents", 65550 } }
                : Json::object());
    // The three gifts sum to the summary's totals: 50000 + 1000 + 77000 = 128000 gross, and 32750
    // + 655 + 50435 = 83840 for the host. Change them together. The last viewer name is long to
    // strain the row.
    svc.setJson("GET", "/api/v1/earnings",
        history ? Json::array({ Json { { "viewerName", "阿茶" }, { "giftName", "火箭" }, { "grossCents", 50000 },
                                    { "hostCents", 32750 } },
            Json { { "viewerName", "Moonlight 月光" }, { "giftName", "玫瑰" }, { "grossCents", 1000 },
                { "hostCents", 655 } },
            Json { { "viewerName", "一位名字特别特别长的观众朋友" }, { "giftName", "跑车" }, { "grossCents", 77000 },
                { "hostCents", 50435 } } })
                : Json::array());
    svc.setJson("GET", "/api/v1/settlements",
        history ? Json::array({ Json { { "totalCents", 12850 }, { "status", "pending" } },
            Json { { "totalCents", 52000 }, { "status", "settled" } } })
                : Json::array());
    // The minimum does not depend on history, so the empty withdraw tab has it too.
    svc.setJson("GET", "/api/v1/withdraw-config", Json { { "minCents", 1000 } });
    // Each entry has its own channel and status, so one picture shows three variants of the row.
    svc.setJson("GET", "/api/v1/withdrawals",
        history ? Json::array({ Json { { "amountCents", 50000 }, { "payChannel", "bank" },
                                    { "payAccount", "6222 **** 1234" }, { "status", "paid" } },
            Json { { "amountCents", 12000 }, { "payChannel", "alipay" }, { "payAccount", "xiaolu@mail.cn" },
                { "status", "processing" } },
            Json { { "amountCents", 3000 }, { "payChannel", "wechat" }, { "payAccount", "xiaolu_wx" },
                { "status", "pending" } } })
                : Json::array());
    // Independent of history: the default nullptr is sent as JSON null, which stands for having no
    // guild.
    svc.setJson("GET", "/api/v1/guilds/mine", mine);
    // The third name is markup, so the picture shows whether it is drawn as written.
    svc.setJson("GET", "/api/v1/guilds",
        history ? Json::array(
            { Json { { "id", "g1" }, { "name", "星河公会" }, { "ownerName", "老王" }, { "memberCount", 128 } },
                Json { { "id", "g2" }, { "name", "夜航电台" }, { "ownerName", "小鹿" }, { "memberCount", 12 } },
                Json { { "id", "g3" }, { "name", "<b>不是粗体</b>" }, { "ownerName", "阿花" }, { "memberCount", 3 } } })
                : Json::array());
    // Newest first, with balances that follow from each other: 310 + 1000 = 1310, then 1310 - 30 =
    // 1280. The bonus entry has a zero amount and no remark, and the refund's remark is too long
    // for its line.
    svc.setJson("GET", "/api/v1/wallet/star-coin-transactions",
        history ? Json::array({ Json { { "kind", "gift_send" }, { "amount", -30 }, { "balanceAfter", 1280 },
                                    { "remark", "送给 阿茶 的玫瑰 ×3" } },
            Json {
                { "kind", "recharge" }, { "amount", 1000 }, { "balanceAfter", 1310 }, { "remark", "充值 ¥100 兑换" } },
            Json { { "kind", "bonus" }, { "amount", 0 }, { "balanceAfter", 310 } },
            Json { { "kind", "refund" }, { "amount", 10 }, { "balanceAfter", 310 },
                { "remark", "一条特别长的备注，说明这次退款的来龙去脉，会在一行的末尾被省略号截断" } } })
                : Json::array());
}

// The page on `tab`, once that tab has loaded.
template <typename Tab> void showTab(Scene& s, const char* view, int tab, QSize size, bool history, Json mine = nullptr)
{
    // Size and answers are set before the page is created, so its first layout and first requests
    // already use them.
    s.resize(size);
    scriptService(s, history, std::move(mine));
    QQuickItem* page = s.showComponent(
        QStringLiteral("CommerceScreenView"), { { "requestId", 1 }, { "args", QVariantMap { { "tab", tab } } } });
    if (!page)
        return;
    // The view is looked up again on each poll because it may not exist at first. The cast gives
    // null if the view's tab object is not a Tab, so a mismatched pair ends in the failure below.
    if (!s.waitUntil([&] {
            QQuickItem* item = s.find(QString::fromLatin1(view));
            Tab* t = item ? qobject_cast<Tab*>(item->property("tab").value<QObject*>()) : nullptr;
            return t && !t->loading();
        }))
        s.fail(QStringLiteral("the tab did not load"));
}

// The same guild as g2 in the list above, so the guild tab shows it both as the user's own and
// among the others. Keep the shared fields equal.
const Json ownGuild { { "id", "g2" }, { "name", "夜航电台" }, { "ownerName", "小鹿" }, { "memberCount", 12 },
    { "description", "深夜电台主播的小家，每周五晚上一起连麦聊天。" } };

} // namespace

// In each scene the tab class, the view's object name and the tab index must belong together: 0
// earnings, 1 withdraw, 2 guild, 3 star coins. Otherwise the wait in showTab cannot succeed.
CORVANE_SCENE("commerce-earnings", [](Scene& s) { showTab<EarningsTab>(s, "earningsTab", 0, phone, true); });
CORVANE_SCENE("commerce-earnings-empty", [](Scene& s) { showTab<EarningsTab>(s, "earningsTab", 0, desktop, false); });
CORVANE_SCENE("commerce-withdraw", [](Scene& s) { showTab<WithdrawTab>(s, "withdrawTab", 1, phone, true); });
CORVANE_SCENE("commerce-withdraw-empty", [](Scene& s) { showTab<WithdrawTab>(s, "withdrawTab", 1, phone, false); });
// The only scene that passes a guild; the others leave it null.
CORVANE_SCENE("commerce-guild-mine", [](Scene& s) { showTab<GuildTab>(s, "guildTab", 2, desktop, true, ownGuild); });
CORVANE_SCENE("commerce-guild-none", [](Scene& s) { showTab<GuildTab>(s, "guildTab", 2, phone, false); });
CORVANE_SCENE("commerce-starcoins", [](Scene& s) { showTab<StarCoinTab>(s, "starCoinTab", 3, phone, true); });
CORVANE_SCENE("commerce-starcoins-empty", [](Scene& s) { showTab<StarCoinTab>(s, "starCoinTab", 3, phone, false); });

// The "创建公会" sheet's content, as the sheet frame holds it.
CORVANE_SCENE("commerce-guild-sheet", [](Scene& s) {
    // The content is shown alone in a small window, with no service answers scripted and no load
    // to wait for.
    s.resize(QSize(420, 240));
    s.showComponent(QStringLiteral("GuildCreateSheetView"));
});
