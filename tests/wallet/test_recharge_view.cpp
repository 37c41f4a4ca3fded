// The wallet page in the real root window: the spinner, then the cards from
// the narrowest window to a large one (two or four packages a row), service
// texts shown as written, and the keyboard path from the amount field through
// the packages and channels to the recharge button.
#include "recharge.h"
#include "root_window.h"

#include <QTest>

namespace {

// Money is in cents, so 20000 must read ¥200.00 on the page, while star coins are a plain count.
// The balance checks in spinnerThenCards rest on these two numbers.
Json user()
{
    return Json { { "id", "u1" }, { "nickname", "我" }, { "balanceCents", 20000 }, { "starCoinBalance", 300 } };
}

// Answers the three GET routes the page loads. With hold set, the replies stay back until
// releaseHeld(), which gives a test time to look at the loading state. A second call on the same
// service replaces earlier answers; firstLoadFailureAndRetry relies on that to turn a refusal into
// a success.
void script(FakeService& s, bool hold = false)
{
    const auto reply = [hold](const Json& v) {
        FakeReply r = FakeReply::json(v);
        return hold ? r.hold() : r;
    };
    Json packages = Json::array();
    // Package i costs i × 1000 cents, so p1 is ¥10 and p2 is ¥20. Only p2 has markup for a label,
    // which is why the test looks at index 1 of the labels.
    for (int i = 1; i <= 6; ++i)
        packages.push_back(Json { { "id", "p" + std::to_string(i) }, { "amountCents", i * 1000 },
            { "label", i == 2 ? "<img src=http://127.0.0.1:9/x>" : "可兑 " + std::to_string(i * 100) + " 星币" } });
    s.set("GET", "/api/v1/wallet/packages", reply(packages));
    // Only alipay carries the live flag. The sandbox entry leaves the key out, and the test
    // expects a different subtitle under each.
    s.set("GET", "/api/v1/pay/channels",
        reply(Json::array({ { { "channel", "sandbox" }, { "label", "沙盒支付（模拟）" } },
            { { "channel", "alipay" }, { "label", "<b>支付宝</b>" }, { "live", true } } })));
    // The two statuses take different paths: "paid" is translated to 已到账, while the second is no
    // status the page has words for and must come out unchanged, tags included.
    s.set("GET", "/api/v1/wallet/recharges",
        reply(Json::array({ { { "orderNo", "R20261217" }, { "amountCents", 3000 }, { "status", "paid" } },
            { { "orderNo", "R2" }, { "amountCents", 600 }, { "status", "<i>pending</i>" } } })));
}

// Walks the visual tree through childItems(), so it also reaches items that are not QObject
// children of root. isVisible() is false under a hidden ancestor too, so an item in a hidden card
// adds nothing.
int visibleNamed(QQuickItem* root, const QString& name)
{
    int n = root->objectName() == name && root->isVisible() ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        n += visibleNamed(child, name);
    return n;
}

// Collects depth first, a parent before its children, and includes hidden items. Callers index the
// result, so they depend on the tree order being the order of the service's lists.
QList<QQuickItem*> named(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    if (root->objectName() == name)
        out << root;
    for (QQuickItem* child : root->childItems())
        out << named(child, name);
    return out;
}

} // namespace

class TestRechargeView : public QObject {
    Q_OBJECT
private slots:
    void spinnerThenCards_data()
    {
        // The column count decides which cell starts the second row: index 2 with two columns,
        // index 4 with four. Six packages are enough for that cell to exist at each size.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("columns");
        QTest::newRow("420x760") << QSize(420, 760) << 2;
        QTest::newRow("700 wide") << QSize(700, 800) << 2;
        QTest::newRow("2560x1440") << QSize(2560, 1440) << 4;
    }
    void spinnerThenCards()
    {
        QFETCH(QSize, size);
        QFETCH(int, columns);
        // The replies are held from the start. If they were answered at once, the load could end
        // before the spinner is looked at.
        RootWindow r(size, user(), [](FakeService& s) { script(s, /*hold=*/true); });
        r.f.navigator()->openPage(QStringLiteral("RechargeScreen"));
        QTRY_VERIFY(r.item("rechargeView"));
        // All three requests have to be waiting at the service before releaseHeld(), so that the
        // one release answers the whole load.
        for (const char* path : { "/api/v1/wallet/recharges", "/api/v1/wallet/packages", "/api/v1/pay/channels" })
            QVERIFY(r.f.service.waitForRequests("GET", QString::fromLatin1(path)));
        QTRY_VERIFY(r.item("loadingSpinner")->isVisible());
        QVERIFY(!r.item("rechargeScroller")->isVisible());
        r.f.service.releaseHeld();
        QTRY_VERIFY(r.item("rechargeScroller")->isVisible());
        QVERIFY(!r.item("loadingSpinner")->isVisible());

        QCOMPARE(r.text("balanceText"), QStringLiteral("¥200.00"));
        QCOMPARE(r.text("starCoinLine"), QStringLiteral("💎 300 星币（1元=10星币）"));
        QCOMPARE(r.text("availableText"), QStringLiteral("可用 ¥200.00"));
        // The grid takes its width and places its cells on a later polish
        // than the one that shows the scroller: wait for the layout, not the
        // first frame.
        QTRY_COMPARE(r.item("packageGrid")->property("columns").toInt(), columns);
        QTRY_COMPARE(named(r.item("packageGrid"), QStringLiteral("packageCell")).size(), 6);
        // Fetched only once six cells are there, because the checks below index up to cells[4].
        const QList<QQuickItem*> cells = named(r.item("packageGrid"), QStringLiteral("packageCell"));
        // cells[columns] is the first cell of the second row, so its y is one cell height plus the
        // 10 pixel gap.
        QTRY_COMPARE(cells[columns]->y(), cells[0]->height() + 10); // the next row
        // Cells are 1.55 times as wide as high and fit the column.
        QTRY_VERIFY(qAbs(cells[0]->width() / cells[0]->height() - 1.55) < 0.01);
        // The right edge of the first row's last cell, in scene coordinates, must lie within the
        // window; otherwise the page would be cut off at the narrow sizes.
        QVERIFY(cells[columns - 1]->mapToScene(QPointF(cells[columns - 1]->width(), 0)).x() <= size.width());
        // The first package is chosen: one check mark.
        QCOMPARE(visibleNamed(r.item("packageGrid"), QStringLiteral("packageCheck")), 1);
        // ¥10 is p1's 1000 cents, so the button follows the preselected package without a click.
        QCOMPARE(r.item("confirmRechargeButton")->property("label").toString(), QStringLiteral("确认充值  ¥10"));

        // Markup from the service is shown as written.
        const QList<QQuickItem*> labels = named(r.item("packageGrid"), QStringLiteral("packageLabel"));
        QCOMPARE(labels[1]->property("text").toString(), QStringLiteral("<img src=http://127.0.0.1:9/x>"));
        // The text property returns the raw string even when it is drawn as rich text, so the
        // format has to be checked as well.
        QCOMPARE(labels[1]->property("textFormat").toInt(), int(Qt::PlainText));
        const QList<QQuickItem*> channels = named(r.item("channelCard"), QStringLiteral("channelLabel"));
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels[1]->property("text").toString(), QStringLiteral("<b>支付宝</b>"));
        const QList<QQuickItem*> subtitles = named(r.item("channelCard"), QStringLiteral("channelSubtitle"));
        QCOMPARE(subtitles[0]->property("text").toString(), QStringLiteral("测试环境 · 沙盒模式"));
        QCOMPARE(subtitles[1]->property("text").toString(), QStringLiteral("真实支付已配置"));
        QCOMPARE(visibleNamed(r.item("rechargeView"), QStringLiteral("orderTile")), 2);
        QVERIFY(!r.item("noOrders")->isVisible());
        const QList<QQuickItem*> statuses = named(r.item("rechargeView"), QStringLiteral("orderStatus"));
        QCOMPARE(statuses[0]->property("text").toString(), QStringLiteral("已到账"));
        QCOMPARE(statuses[1]->property("text").toString(), QStringLiteral("<i>pending</i>"));
        // Checked last, so that it covers the steps above.
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    // All three routes succeed with empty lists, so this is a finished load and not a failure: the
    // scroller appears. Without a package nothing can be chosen, so the button asks for one and
    // stays disabled.
    void emptyPage()
    {
        RootWindow r(QSize(420, 760), user(), [](FakeService& s) {
            s.setJson("GET", "/api/v1/wallet/packages", Json::array());
            s.setJson("GET", "/api/v1/pay/channels", Json::array());
            s.setJson("GET", "/api/v1/wallet/recharges", Json::array());
        });
        r.f.navigator()->openPage(QStringLiteral("RechargeScreen"));
        // The item may not exist yet, so its pointer is tested first; the whole condition is
        // evaluated again until both parts hold.
        QTRY_VERIFY(r.item("rechargeScroller") && r.item("rechargeScroller")->isVisible());
        QVERIFY(r.item("noOrders")->isVisible());
        QVERIFY(!r.item("channelCard")->isVisible());
        QCOMPARE(r.item("confirmRechargeButton")->property("label").toString(), QStringLiteral("请选择档位"));
        QVERIFY(!r.item("confirmRechargeButton")->isEnabled());
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    // The first load refused: the message with a retry instead of the page;
    // the retry loads it.
    void firstLoadFailureAndRetry()
    {
        RootWindow r(QSize(420, 760), user(), [](FakeService& s) {
            script(s);
            // Set after script(), so it replaces only the packages answer. The other two routes
            // still succeed, which shows that one refused route is enough to keep the page back.
            s.setJson("GET", "/api/v1/wallet/packages", Json { { "message", "服务繁忙" } }, 503);
        });
        r.f.navigator()->openPage(QStringLiteral("RechargeScreen"));
        QTRY_VERIFY(r.item("rechargeView"));
        QQuickItem* failure = QmlHarness::findItem(r.item("pageStatus"), QStringLiteral("statusFailure"));
        QTRY_VERIFY(failure && failure->isVisible());
        QCOMPARE(failure->property("message").toString(), QStringLiteral("服务繁忙"));
        QVERIFY(!r.item("rechargeScroller")->isVisible());
        // The failure is told in the page alone, not in a notice as well.
        QVERIFY(r.f.noticeTexts.isEmpty());

        // The good answers must be in place before the click, since the click sends the requests
        // again.
        script(r.f.service);
        r.click(QmlHarness::findItem(failure, QStringLiteral("emptyStateAction")));
        QTRY_VERIFY(r.item("rechargeScroller")->isVisible());
        QTRY_COMPARE(named(r.item("packageGrid"), QStringLiteral("packageCell")).size(), 6);
        QVERIFY(!failure->isVisible());
        // One refused request and one retry; a higher count would mean the page loads more often
        // than asked.
        QCOMPARE(r.f.service.countOf("GET", "/api/v1/wallet/packages"), 2);
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    // One continuous walk: each step starts from the focus the step before left behind, so the
    // order of the steps matters.
    void keyboard()
    {
        RootWindow r(QSize(420, 760), user(), [](FakeService& s) {
            script(s);
            // The notice takes its 25 coins from a successful exchange, and the order number R7 in
            // the recharge reply must match the path of the pay route.
            s.setJson("POST", "/api/v1/wallet/exchange-star-coins", Json { { "coins", 25 } });
            s.setJson("POST", "/api/v1/wallet/recharge", Json { { "orderNo", "R7" } });
            s.setJson("POST", "/api/v1/wallet/recharge/R7/pay", Json { { "ok", true } });
        });
        r.f.navigator()->openPage(QStringLiteral("RechargeScreen"));
        QTRY_VERIFY(r.item("rechargeScroller") && r.item("rechargeScroller")->isVisible());
        auto* rs = r.first<RechargeScreen>();
        QVERIFY(rs);

        // Type an amount; Enter exchanges it.
        QVERIFY(r.tabTo(QStringLiteral("exchangeAmountField")));
        r.type(QStringLiteral("2.5"));
        QCOMPARE(r.text("exchangePreview"), QStringLiteral("25 星币"));
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("已兑换 25 星币")));
        // At 10 coins per yuan, 2.5 yuan previews as 25 coins, but the request carries the amount
        // in whole cents: 250.
        QVERIFY(r.f.service.requestsTo("POST", "/api/v1/wallet/exchange-star-coins").at(0).json()
            == (Json { { "cents", 250 } }));
        QTRY_COMPARE(r.item("exchangeAmountField")->property("text").toString(), QString());

        // The exchange button, then the packages, each with a visible ring.
        QVERIFY(r.tabTo(QStringLiteral("exchangeButton")));
        QVERIFY(r.item("exchangeButton")->findChild<QQuickItem*>("focusRing")->isVisible());
        // The first Tab goes from the exchange button to the first package, the second to p2.
        QTest::keyClick(r.window.get(), Qt::Key_Tab);
        QTest::keyClick(r.window.get(), Qt::Key_Tab);
        QQuickItem* second = named(r.item("packageGrid"), QStringLiteral("packageCell")).at(1);
        QTRY_VERIFY(second->hasActiveFocus());
        QVERIFY(second->findChild<QQuickItem*>("focusRing")->isVisible());
        // p1 is selected beforehand, so seeing p2 afterwards proves that the key made the choice.
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QTRY_COMPARE(rs->selectedPackageId(), QStringLiteral("p2"));
        // The focused control is scrolled into view.
        const QRectF seen = second->mapRectToScene(QRectF(0, 0, second->width(), second->height()));
        // 760 is the height of the window created above; the cell must lie wholly inside it.
        QVERIFY(seen.top() >= 0 && seen.bottom() <= 760);

        // tabTo stops at the first row, the sandbox; one more Tab reaches alipay.
        QVERIFY(r.tabTo(QStringLiteral("channelRow")));
        QTest::keyClick(r.window.get(), Qt::Key_Tab);
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QTRY_COMPARE(rs->selectedChannel(), QStringLiteral("alipay"));

        QVERIFY(r.tabTo(QStringLiteral("confirmRechargeButton")));
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("充值成功，余额已更新")));
        // The body must hold the package and channel chosen by keyboard, not the preselected ones.
        QVERIFY(r.f.service.requestsTo("POST", "/api/v1/wallet/recharge").at(0).json()
            == (Json { { "packageId", "p2" }, { "channel", "alipay" } }));

        // Esc leaves the page.
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        // The view has to be gone from the tree, not merely hidden.
        QTRY_VERIFY(!r.item("rechargeView"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }
};

QTEST_MAIN(TestRechargeView)
#include "test_recharge_view.moc"
