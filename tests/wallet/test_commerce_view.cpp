// 收益中心 in the real root window: opened on the tab its caller asks for,
// at the narrowest and a large window; a tab that leaves the view is dropped
// with what was typed and loads again when it comes back; texts from the
// service stand as written; and the keyboard: Tab through the form, Enter to
// submit, the guild sheet, Esc closing the sheet before the page.
#include "commerce.h"
#include "commerce_tabs.h"
#include "root_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

const QString configPath = QStringLiteral("/api/v1/withdraw-config");
const QString withdrawalsPath = QStringLiteral("/api/v1/withdrawals");
const QString minePath = QStringLiteral("/api/v1/guilds/mine");
const QString guildsPath = QStringLiteral("/api/v1/guilds");
const QString summaryPath = QStringLiteral("/api/v1/earnings/summary");
const QString txnPath = QStringLiteral("/api/v1/wallet/star-coin-transactions");

struct Root : RootWindow {
    explicit Root(QSize size, Json mine = nullptr)
        : RootWindow(
            size, Json { { "id", "me" }, { "nickname", "我" }, { "withdrawableCents", 5000 } }, [mine](FakeService& s) {
                s.setJson("GET", summaryPath, Json { { "grossCents", 1000 }, { "hostCents", 600 } });
                s.setJson("GET", "/api/v1/earnings",
                    Json::array({ Json { { "viewerName", "<img src=http://127.0.0.1:9/a.png>" }, { "giftName", "火箭" },
                        { "grossCents", 100 }, { "hostCents", 60 } } }));
                s.setJson("GET", "/api/v1/settlements", Json::array());
                s.setJson("GET", configPath, Json { { "minCents", 1000 } });
                s.setJson("GET", withdrawalsPath, Json::array());
                s.setJson("POST", withdrawalsPath, Json { { "ok", true } });
                s.setJson("GET", minePath, mine);
                s.setJson("GET", guildsPath,
                    Json::array({ Json { { "id", "g1" }, { "name", "<b>x</b>" }, { "ownerName", "老王" },
                                      { "memberCount", 3 } },
                        Json { { "id", "g2" }, { "name", "夜航" }, { "memberCount", 9 } } }));
                s.setJson("POST", guildsPath, Json { { "ok", true } });
                s.setJson("GET", txnPath, Json::array());
            })
    {
    }

    bool open(int tab)
    {
        f.navigator()->openPage(QStringLiteral("CommerceScreen"), { { QStringLiteral("tab"), tab } });
        return QTest::qWaitFor([&] { return item(QStringLiteral("commerceView")) != nullptr; }, corvane_test::scaled(5000));
    }
    // The tab object of a page on view, found by the page's view.
    template <typename Tab> Tab* tab() const
    {
        static const QHash<QByteArray, QString> views { { "EarningsTab", "earningsTab" },
            { "WithdrawTab", "withdrawTab" }, { "GuildTab", "guildTab" }, { "StarCoinTab", "starCoinTab" } };
        QQuickItem* view = item(views.value(Tab::staticMetaObject.className()));
        return view ? qobject_cast<Tab*>(view->property("tab").value<QObject*>()) : nullptr;
    }
    template <typename Tab> Tab* loadedTab()
    {
        const bool loaded = QTest::qWaitFor([&] { return tab<Tab>() && !tab<Tab>()->loading(); }, corvane_test::scaled(5000));
        return loaded ? tab<Tab>() : nullptr;
    }
    CommerceScreen* shell() const
    {
        QQuickItem* page = item(QStringLiteral("commerceView"));
        return page ? qobject_cast<CommerceScreen*>(page->property("screen").value<QObject*>()) : nullptr;
    }
    // Tabs until the focus is inside the named field.
    bool tabToField(const QString& name, int maxSteps = 40)
    {
        for (int i = 0; i < maxSteps; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            for (QQuickItem* it = window->activeFocusItem(); it; it = it->parentItem())
                if (it->objectName() == name)
                    return true;
        }
        return false;
    }
    QRectF box(const QString& name) const
    {
        QQuickItem* it = item(name);
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }
};

} // namespace

class TestCommerceView : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheTabAsked_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("420 wide") << QSize(420, 760);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }
    void opensOnTheTabAsked()
    {
        QFETCH(QSize, size);
        Root r(size, Json { { "id", "g2" }, { "name", "夜航" }, { "memberCount", 9 } });
        QVERIFY(r.open(2));
        QVERIFY(r.loadedTab<GuildTab>());
        QCOMPARE(r.shell()->currentTab(), 2);
        // Only the guild page exists; the others were never built or asked.
        QTRY_VERIFY(r.item("guildRow1") && r.item("guildRow1")->isVisible());
        QVERIFY(!r.item("earningsTab") && !r.item("withdrawTab") && !r.item("starCoinTab"));
        QCOMPARE(r.f.service.countOf("GET", summaryPath), 0);
        QCOMPARE(r.f.service.countOf("GET", configPath), 0);

        QCOMPARE(r.text("headerTitle"), QStringLiteral("收益中心"));
        QVERIFY(qAbs(r.box("headerTitle").center().x() - size.width() / 2.0) < 1);
        // A name from the service stands as written.
        QCOMPARE(r.item("guildRow0")->findChild<QQuickItem*>("guildName")->property("text").toString(),
            QStringLiteral("<b>x</b>"));
        QCOMPARE(r.item("guildRow0")->findChild<QQuickItem*>("guildName")->property("textFormat").toInt(),
            int(Qt::PlainText));
        // The own guild: its card, and its row marked instead of "加入".
        QVERIFY(r.item("myGuildCard")->isVisible());
        QVERIFY(!r.item("noGuildCard")->isVisible());
        QCOMPARE(r.text("myGuildMembers"), QStringLiteral("9 人"));
        QQuickItem* own = r.item("guildRow1");
        QVERIFY(own->findChild<QQuickItem*>("joinedChip")->isVisible());
        QVERIFY(!own->findChild<QQuickItem*>("joinButton")->isVisible());
        QVERIFY(r.item("guildRow0")->findChild<QQuickItem*>("joinButton")->isVisible());
        // Rows fit the window, at most 720 wide and centred.
        const QRectF row = r.box("guildRow0");
        QVERIFY(row.left() >= 0 && row.right() <= size.width());
        QVERIFY(row.width() <= 720);
        QVERIFY(qAbs(row.center().x() - size.width() / 2.0) < 1);
        for (const QString tab : { "commerceTab0", "commerceTab3" }) {
            const QRectF b = r.box(tab);
            QVERIFY2(b.left() >= 0 && b.right() <= size.width(), qPrintable(tab));
        }
        QVERIFY2(r.warnings.warnings().isEmpty(), qPrintable(r.warnings.warnings().join('\n')));
    }

    // A loaded tab starts at its top even when its rows run past the window
    // and its cards settle their height after the list placed them.
    void loadedTabsStartAtTheTop_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("card");
        QTest::newRow("withdrawal") << 1 << "withdrawableCard";
        QTest::newRow("earnings") << 0 << "earningsCard";
    }
    void loadedTabsStartAtTheTop()
    {
        QFETCH(int, tab);
        QFETCH(QString, card);
        Root r(QSize(420, 760));
        Json rows = Json::array();
        Json items = Json::array();
        for (int i = 0; i < 12; ++i) {
            rows.push_back(Json { { "amountCents", 1000 + i }, { "payChannel", "bank" }, { "status", "paid" } });
            items.push_back(Json { { "viewerName", "观众" }, { "grossCents", 100 }, { "hostCents", 60 } });
        }
        r.f.service.setJson("GET", withdrawalsPath, rows);
        r.f.service.setJson("GET", "/api/v1/earnings", items);
        r.f.service.setJson("GET", "/api/v1/settlements", Json::array({ Json { { "totalCents", 100 } } }));
        QVERIFY(r.open(tab));
        QTRY_VERIFY(r.item(card) && r.item(card)->isVisible());
        // Drawn frames: the header has settled by then.
        for (int i = 0; i < 3; ++i) {
            r.window->update();
            QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(r.box(card).top(), r.box("tabList").top() + 14);
    }

    // A first load that fails shows why, with a retry, where the tab would
    // be; the retry brings the tab, its cards over the empty list's text.
    void firstLoadFailureShowsItsRetry()
    {
        Root r(QSize(420, 760));
        r.f.service.setJson("GET", txnPath, Json { { "message", "服务繁忙" } }, 503);
        QVERIFY(r.open(3));
        QTRY_VERIFY(r.tab<StarCoinTab>() && r.tab<StarCoinTab>()->load()->failed());
        QQuickItem* failure = QmlHarness::findItem(r.item("tabStatus"), QStringLiteral("statusFailure"));
        QTRY_VERIFY(failure && failure->isVisible());
        QCOMPARE(failure->property("message").toString(), QStringLiteral("服务繁忙"));
        QVERIFY(!r.item("tabList")->isVisible());

        r.f.service.setJson("GET", txnPath, Json::array());
        r.click(QmlHarness::findItem(failure, QStringLiteral("emptyStateAction")));
        QTRY_VERIFY(r.item("balanceCard") && r.item("balanceCard")->isVisible());
        QQuickItem* empty = QmlHarness::findItem(r.item("noTransactions"), QStringLiteral("statusEmptyText"));
        QTRY_VERIFY(empty && empty->isVisible());
        QCOMPARE(empty->property("text").toString(), QStringLiteral("暂无星币流水"));
        QVERIFY(!r.item("tabStatus")->isVisible());
        QCOMPARE(r.f.service.countOf("GET", txnPath), 2);
        QVERIFY(r.f.noticeTexts.isEmpty());
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    // A page that leaves the view is dropped with what was typed; coming
    // back builds it again and loads again.
    void leavingATabDropsIt()
    {
        Root r(QSize(420, 760));
        QVERIFY(r.open(1));
        WithdrawTab* tab = r.loadedTab<WithdrawTab>();
        QVERIFY(tab);
        QVERIFY(r.tabToField(QStringLiteral("amountField")));
        r.type(QStringLiteral("123"));
        QCOMPARE(tab->amountText(), QStringLiteral("123"));
        QCOMPARE(r.text("withdrawableAmount"), QStringLiteral("¥50.00"));

        r.click(r.item("commerceTab0"));
        QVERIFY(r.loadedTab<EarningsTab>());
        QTRY_VERIFY(!r.tab<WithdrawTab>());
        QTRY_VERIFY(r.item("earningRow0"));
        QCOMPARE(r.item("earningRow0")->findChild<QQuickItem*>("earningTitle")->property("text").toString(),
            QStringLiteral("<img src=http://127.0.0.1:9/a.png> 送出 火箭"));

        r.click(r.item("commerceTab1"));
        WithdrawTab* again = r.loadedTab<WithdrawTab>();
        QVERIFY(again);
        QTRY_VERIFY(!r.tab<EarningsTab>());
        QCOMPARE(again->amountText(), QString());
        QCOMPARE(r.f.service.countOf("GET", configPath), 2);
        QQuickItem* field = r.item("amountField");
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString());
    }

    // Answers for a page that was switched away from change nothing and
    // tell nothing, even when they were already on their way.
    void answersForALeftTabAreDropped()
    {
        Root r(QSize(420, 760));
        r.f.service.set("GET", minePath, FakeReply::json(Json { { "message", "太迟了" } }, 500).hold());
        r.f.service.set("GET", guildsPath, FakeReply::json(Json { { "message", "太迟了" } }, 500).hold());
        QVERIFY(r.open(2));
        QVERIFY(r.f.service.waitForRequests("GET", guildsPath));
        QTRY_COMPARE(r.f.service.heldCount(), 2);
        // The answers go out in the same turn as the switch.
        r.f.service.releaseHeld();
        r.click(r.item("commerceTab3"));
        QVERIFY(r.loadedTab<StarCoinTab>());
        QTRY_VERIFY(!r.item("guildTab"));
        // A request made after the release is answered after it too.
        r.click(r.item("commerceTab0"));
        QVERIFY(r.loadedTab<EarningsTab>());
        QVERIFY2(!r.f.noticeTexts.contains(QStringLiteral("太迟了")), qPrintable(r.f.noticeTexts.join(',')));
    }

    // Tab through the form, Enter in the account field submits; the tab bar
    // takes arrows, Ctrl+Tab moves on from anywhere; Esc closes the page.
    void theFormFromTheKeyboard()
    {
        Root r(QSize(420, 760));
        QVERIFY(r.open(1));
        QVERIFY(r.loadedTab<WithdrawTab>());
        QVERIFY(r.tabToField(QStringLiteral("amountField")));
        r.type(QStringLiteral("10"));
        QVERIFY(r.tabToField(QStringLiteral("accountField"), 1));
        r.type(QStringLiteral("acc"));
        QVERIFY(r.tabTo(QStringLiteral("channel_bank")));
        QVERIFY(r.item("channel_bank")->findChild<QQuickItem*>("focusRing")->isVisible());
        r.key(Qt::Key_Space);
        QTRY_COMPARE(r.tab<WithdrawTab>()->selectedChannel(), QStringLiteral("bank"));
        QVERIFY(r.tabToField(QStringLiteral("accountField")));
        r.key(Qt::Key_Return);
        QVERIFY(r.f.service.waitForRequests("POST", withdrawalsPath));
        const Json body = r.f.service.requestsTo("POST", withdrawalsPath).at(0).json();
        QCOMPARE(body.value("amountCents", qint64(0)), qint64(1000));
        QCOMPARE(body.value("payChannel", std::string()), std::string("bank"));
        QVERIFY(r.f.waitForNotice(WithdrawTab::submittedText()));

        QVERIFY(r.tabTo(QStringLiteral("commerceTab1")));
        QVERIFY(r.item("commerceTab1")->findChild<QQuickItem*>("focusRing")->isVisible());
        r.key(Qt::Key_Right);
        QCOMPARE(r.shell()->currentTab(), 2);
        QVERIFY(r.item("commerceTab2")->hasActiveFocus());
        QVERIFY(r.loadedTab<GuildTab>());
        QTest::keyClick(r.window.get(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(r.shell()->currentTab(), 3);
        QVERIFY(r.loadedTab<StarCoinTab>());

        r.key(Qt::Key_Escape);
        QTRY_VERIFY(!r.item("commerceView"));
    }

    // "创建公会" opens the sheet; Enter in its field creates; Esc closes the
    // sheet first and the page after it; 取消 sends nothing.
    void theGuildSheet()
    {
        Root r(QSize(1280, 800));
        QVERIFY(r.open(2));
        QVERIFY(r.loadedTab<GuildTab>());
        QVERIFY(r.item("noGuildCard")->isVisible());
        QVERIFY(r.tabTo(QStringLiteral("createGuildButton")));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("guildCreateSheet"));
        QCOMPARE(r.text("guildSheetTitle"), QStringLiteral("创建公会"));
        QCOMPARE(r.item("guildNameField")->property("placeholderText").toString(), QStringLiteral("至少 2 个字"));
        QTRY_VERIFY(r.item("guildNameField")->hasActiveFocus());
        r.type(QStringLiteral(" Moon "));
        r.key(Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("公会创建成功")));
        QTRY_VERIFY(!r.item("guildCreateSheet"));
        QCOMPARE(
            r.f.service.requestsTo("POST", guildsPath).at(0).json().value("name", std::string()), std::string("Moon"));

        // 取消 from the keyboard.
        QTRY_VERIFY(r.loadedTab<GuildTab>() && r.item("createGuildButton")->isVisible());
        QVERIFY(r.tabTo(QStringLiteral("createGuildButton")));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("guildNameField") && r.item("guildNameField")->hasActiveFocus());
        r.type(QStringLiteral("Sun"));
        QVERIFY(r.tabTo(QStringLiteral("guildCancelButton"), 4));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(!r.item("guildCreateSheet"));

        // Esc: the sheet, then the page.
        QVERIFY(r.tabTo(QStringLiteral("createGuildButton")));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("guildCreateSheet"));
        r.key(Qt::Key_Escape);
        QTRY_VERIFY(!r.item("guildCreateSheet"));
        QVERIFY(r.item("commerceView"));
        QCOMPARE(r.f.service.countOf("POST", guildsPath), 1);
        r.key(Qt::Key_Escape);
        QTRY_VERIFY(!r.item("commerceView"));
    }

    // Tab walks the rows' "加入" buttons in order, scrolling each into view
    // (rows are built only as they come into view) and skipping the own
    // guild's row; Shift+Tab walks back; Enter joins the focused row.
    void joinButtonsFromTheKeyboard()
    {
        Root r(QSize(420, 760), Json { { "id", "g5" } });
        Json many = Json::array();
        for (int i = 0; i < 30; ++i)
            many.push_back(Json { { "id", "g" + std::to_string(i) }, { "name", "公会" + std::to_string(i) } });
        r.f.service.setJson("GET", guildsPath, many);
        r.f.service.setJson("POST", "/api/v1/guilds/g29/join", Json { { "ok", true } });
        QVERIFY(r.open(2));
        QVERIFY(r.loadedTab<GuildTab>());
        QVERIFY(r.tabTo(QStringLiteral("leaveGuildButton")));
        const auto focusedRow = [&]() -> QString {
            QQuickItem* focus = r.window->activeFocusItem();
            if (!focus || focus->objectName() != QLatin1String("joinButton"))
                return QStringLiteral("<not a join button>");
            for (QQuickItem* it = focus; it; it = it->parentItem())
                if (it->objectName().startsWith(QLatin1String("guildRow")))
                    return it->objectName();
            return QStringLiteral("<no row>");
        };
        QStringList expected;
        QStringList seen;
        for (int i = 0; i < 30; ++i) {
            if (i == 5)
                continue;
            expected << QStringLiteral("guildRow%1").arg(i);
            r.key(Qt::Key_Tab);
            seen << focusedRow();
        }
        QCOMPARE(seen, expected);
        // The last row is on view with its focus ring.
        QQuickItem* last = r.item("guildRow29");
        QVERIFY(last->findChild<QQuickItem*>("focusRing")->isVisible());
        const QRectF box = r.box("guildRow29");
        QVERIFY2(box.bottom() <= 760 && box.top() >= 0, qPrintable(QString::number(box.top())));
        r.key(Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("已加入公会")));

        QVERIFY(r.loadedTab<GuildTab>());
        QTRY_VERIFY(r.item("guildRow6"));
        QVERIFY(r.tabTo(QStringLiteral("joinButton")));
        r.key(Qt::Key_Tab);
        r.key(Qt::Key_Tab);
        QCOMPARE(focusedRow(), QStringLiteral("guildRow2"));
        QTest::keyClick(r.window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedRow(), QStringLiteral("guildRow1"));
    }

    // Ledger rows: the sign's tint and the plain remark.
    void ledgerRows()
    {
        Root r(QSize(420, 760));
        r.f.service.setJson("GET", txnPath,
            Json::array({ Json { { "kind", "gift_send" }, { "amount", -30 }, { "balanceAfter", 70 },
                              { "remark", "<i>玫瑰</i>" } },
                Json { { "kind", "bonus" }, { "amount", 0 }, { "balanceAfter", 70 } } }));
        QVERIFY(r.open(3));
        QVERIFY(r.loadedTab<StarCoinTab>());
        QTRY_VERIFY(r.item("txnRow1"));
        QQuickItem* spent = r.item("txnRow0");
        QQuickItem* zero = r.item("txnRow1");
        const auto textOf = [](QQuickItem* row, const char* name) {
            return row->findChild<QQuickItem*>(name)->property("text").toString();
        };
        QCOMPARE(textOf(spent, "txnKind"), QStringLiteral("送礼消耗"));
        QCOMPARE(textOf(spent, "txnRemark"), QStringLiteral("<i>玫瑰</i>"));
        QCOMPARE(textOf(spent, "txnAmount"), QStringLiteral("-30"));
        QCOMPARE(textOf(spent, "txnBalance"), QStringLiteral("余额 70"));
        QCOMPARE(textOf(zero, "txnAmount"), QStringLiteral("+0"));
        const QColor red = spent->findChild<QQuickItem*>("txnAmount")->property("color").value<QColor>();
        const QColor green = zero->findChild<QQuickItem*>("txnAmount")->property("color").value<QColor>();
        QVERIFY(red.red() > red.green());
        QVERIFY(green.green() > green.red());
    }
};

QTEST_MAIN(TestCommerceView)
#include "test_commerce_view.moc"
