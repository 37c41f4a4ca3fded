// The "我的" tab against the fake service: what it shows for each kind of
// user, the statistics load, the profile edit and the pages it opens.
#include "app_fixture.h"
#include "profile.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives ProfileScreen directly, without drawing it, and checks its texts, its shortcuts, the
// requests it sends and the notices it raises. The tests sign in and script the service before
// constructing the screen, because construction already starts the statistics load. Sheets and
// pages are only recorded by the fixture; a test closes one by passing its recorded id and a
// result to finish(), and the screen then carries on from there. Each test has its own fixture, so
// requests, notices and pages never carry over. The id here ties the signed-in user to the
// statistics address and the ranking entries.
const QString kId = QStringLiteral("8f3a2c19-5d7e-4b1a-9c0d-2e6f7a8b9c0d");

// Only the role and the real-name state vary; the fixed amounts and texts are what the other tests
// expect to read back.
Json user(const char* role = "user", const char* realName = "none")
{
    return Json{{"id", ss(kId)},  {"nickname", "星河"}, {"role", role},           {"bio", "你好"},
                {"balanceCents", 0}, {"starCoinBalance", 120}, {"withdrawableCents", 3500}, {"realNameStatus", realName}};
}

QString statsPath() { return QStringLiteral("/api/v1/users/") + kId; }

// Scripts the three replies that make up the statistics. The ranking starts with another user and
// lists this one twice, so the right result needs a match by id that stops at the first hit. The
// fractional following count is there to show truncation.
void scriptStats(FakeService& s, qint64 followers, qint64 rankCoins)
{
    s.setJson("GET", statsPath(), Json{{"followerCount", followers}, {"followingCount", 2.9}});
    s.setJson("GET", QStringLiteral("/api/v1/ranks/global"),
              Json::array({{{"userId", "someone"}, {"starCoins", 5}},
                           {{"userId", ss(kId)}, {"starCoins", rankCoins}},
                           {{"userId", ss(kId)}, {"starCoins", 1}}}));
    // The second entry has no isLive at all and must still be counted.
    s.setJson("GET", QStringLiteral("/api/v1/me/following"),
              Json::array({{{"id", "h1"}, {"nickname", "小鹿"}, {"isLive", true}}, {{"id", "h2"}, {"nickname", "阿茶"}}}));
}

QStringList labels(const ProfileScreen& me)
{
    QStringList out;
    for (const ProfileFeature& f : me.features()->items())
        out << f.label;
    return out;
}

} // namespace

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void textsFromTheRecord_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // Admin takes precedence: the second flag, which marks a host, is set as well but adds
        // nothing to the label.
        QTest::newRow("admin") << ProfileScreen::roleLabelFor(true, true, false) << "管理员";
        QTest::newRow("verified host") << ProfileScreen::roleLabelFor(false, true, true) << "认证主播 · 已实名";
        QTest::newRow("viewer") << ProfileScreen::roleLabelFor(false, false, false) << "普通用户";
        QTest::newRow("short id whole") << ProfileScreen::shortIdOf(QStringLiteral("12345")) << "ID: 12345";
        // Only the first eight characters of a long id are shown.
        QTest::newRow("long id cut") << ProfileScreen::shortIdOf(kId) << "ID: 8f3a2c19";
        // A hundred coins make one point and the remainder is dropped, so 250 gives 2 and 99 gives
        // 0. From ten thousand points on the text is shortened: 1234500 gives 12345 points, shown
        // as 1.2万.
        QTest::newRow("contribution 250") << ProfileScreen::contributionOf(250) << "2";
        QTest::newRow("contribution 99") << ProfileScreen::contributionOf(99) << "0";
        QTest::newRow("contribution 1234500") << ProfileScreen::contributionOf(1234500) << "1.2万";
        QTest::newRow("wallet line") << ProfileScreen::walletLineOf(120, 3500) << "💎 120 星币 · 可提现 ¥35.00";
        // Amounts are in cents and keep two decimals, so 5 has to become 0.05 and not 0.5.
        QTest::newRow("wallet line cents") << ProfileScreen::walletLineOf(0, 5) << "💎 0 星币 · 可提现 ¥0.05";
    }
    void textsFromTheRecord()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // The grid by role; a shortcut whose page is not in this build says so.
    void shortcutsByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("roleLabel");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<bool>("admin");
        QTest::newRow("viewer") << "user" << "普通用户" << "成为主播" << false;
        QTest::newRow("host") << "streamer" << "认证主播" << "开播设置" << false;
        QTest::newRow("admin") << "admin" << "管理员" << "开播设置" << true;
    }
    void shortcutsByRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, roleLabel);
        QFETCH(QString, stream);
        QFETCH(bool, admin);
        AppFixture f;
        // The temporary byte array lives until the end of this statement, long enough for user()
        // to copy the role into its Json.
        f.signIn(user(role.toUtf8().constData()));
        scriptStats(f.service, 1, 0);
        ProfileScreen me;
        // Keeps watching the model for the rest of the test and turns any inconsistency in its
        // rows or signals into a test failure.
        QAbstractItemModelTester tester(me.features(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(me.roleLabel(), roleLabel);
        // Both the entries and their order are compared. The stream entry changes its label with
        // the role, and an admin gets one more at the end.
        QStringList expected{"我的钱包", "收益中心", "公会", "观看历史", "我的关注", "实名认证", "贡献榜", stream};
        if (admin)
            expected << "管理后台";
        QCOMPARE(labels(me), expected);
        QCOMPARE(me.balanceText(), QStringLiteral("¥0.00"));

        // A page this build does not have yet: a notice, no page.
        const ProfileFeature wallet = me.features()->at(0);
        // Compared with pageAvailable() instead of a fixed value, so the test holds whether or not
        // the build contains the page. Index 0 is the wallet, as the label list above has
        // established.
        QCOMPARE(wallet.available, me.pageAvailable(QStringLiteral("RechargeScreen")));
        if (!wallet.available) {
            me.activate(QStringLiteral("wallet"));
            QCOMPARE(f.noticeTexts.last(), ProfileScreen::comingSoonText());
            QVERIFY(f.pages.isEmpty());
        }
        if (admin) {
            me.activate(QStringLiteral("admin"));
            QCOMPARE(f.noticeTexts.last(), QStringLiteral("管理后台请通过浏览器访问 /admin"));
        }
        // The tab switches go to the shell.
        QSignalSpy tabs(&me, &ProfileScreen::switchTab);
        // Rank is tab 1 and messages tab 3. Messages is not among the grid's labels, yet
        // activate() accepts its key too.
        me.activate(QStringLiteral("rank"));
        me.activate(QStringLiteral("messages"));
        QCOMPARE(tabs.size(), 2);
        QCOMPARE(tabs.at(0).at(0).toInt(), 1);
        QCOMPARE(tabs.at(1).at(0).toInt(), 3);
    }

    void statisticsAllOrNothing()
    {
        AppFixture f;
        f.signIn(user());
        scriptStats(f.service, 1024, 1234500);
        ProfileScreen me;
        // Nothing was called to load; the constructor did it. The lines below need no retry
        // because all the figures are applied together.
        QTRY_COMPARE(me.followerCount(), 1024);
        QCOMPARE(me.followingCount(), 2); // truncated
        QCOMPARE(me.contributionText(), QStringLiteral("1.2万")); // the first own entry
        QCOMPARE(me.following()->count(), 2);
        // Only the followed list is asked for with the token.
        QVERIFY(!f.service.requestsTo("GET", statsPath()).at(0).hasHeader("Authorization"));
        QVERIFY(!f.service.requestsTo("GET", "/api/v1/ranks/global").at(0).hasHeader("Authorization"));
        QVERIFY(f.service.requestsTo("GET", "/api/v1/me/following").at(0).hasHeader("Authorization"));

        // One of the three fails: nothing changes, not even what the others brought.
        f.service.setJson("GET", statsPath(), Json{{"followerCount", 7}, {"followingCount", 7}});
        // Two of the three replies now carry new values that would be visible at once if each were
        // applied as it arrived.
        f.service.setJson("GET", "/api/v1/me/following", Json::array());
        f.service.setJson("GET", "/api/v1/ranks/global", Json{{"message", "排行暂不可用"}}, 500);
        // Awaiting the load itself means it has finished, failed or not, so the old values below
        // are not merely values not yet replaced.
        await(me._pull());
        QCOMPARE(me.followerCount(), 1024);
        QCOMPARE(me.following()->count(), 2);
        QVERIFY(!me.refreshing());
        QVERIFY(f.noticeTexts.isEmpty()); // silent

        // Not in the ranking at all: 0.
        f.service.setJson("GET", "/api/v1/ranks/global", Json::array({{{"userId", "x"}, {"starCoins", 10000}}}));
        // The ranking answers again but holds only a stranger. Matching the wrong entry would show
        // 100 instead of 0.
        await(me._pull());
        QCOMPARE(me.contributionText(), QStringLiteral("0"));
        // The 7 was already on offer during the failed round and is applied only now, when all
        // three replies succeed.
        QCOMPARE(me.followerCount(), 7);
    }

    // Each row gives the user, the avatar reply, the sheet's answer, the avatars it should offer
    // and the exact body that should be sent.
    void editProfile_data()
    {
        // JSON columns as text.
        QTest::addColumn<QByteArray>("meText");
        QTest::addColumn<QByteArray>("avatarsText");
        QTest::addColumn<QVariant>("answer"); // how the sheet closes
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QByteArray>("sentText"); // null: nothing sent
        const auto j = [](const Json& v) { return QByteArray::fromStdString(v.dump()); };
        // The third entry has no url and must be left out, so two avatars are offered.
        const Json offered{{"avatars", Json::array({{{"url", "/a/1.png"}}, {{"url", "/a/2.png"}}, {{"bad", 1}}})}};
        Json withAvatar = user();
        withAvatar["avatarUrl"] = "/a/1.png";
        QTest::newRow("texts trimmed, avatar picked")
            << j(user()) << j(offered)
            << QVariant(QVariantMap{{"save", true}, {"nickname", " 新名字 "}, {"bio", "  签名\n"}, {"avatarUrl", "/a/2.png"}})
            << QStringList{"/a/1.png", "/a/2.png"} << j(Json{{"nickname", "新名字"}, {"bio", "签名"}, {"avatarUrl", "/a/2.png"}});
        // An empty avatar is left out of the request, while empty texts are sent and so can clear
        // the old ones.
        QTest::newRow("no avatar anywhere: texts only")
            << j(user()) << j(offered) << QVariant(QVariantMap{{"save", true}, {"nickname", ""}, {"bio", ""}, {"avatarUrl", ""}})
            << QStringList{"/a/1.png", "/a/2.png"} << j(Json{{"nickname", ""}, {"bio", ""}});
        // The list has to sit under the avatars key; a top-level array yields no choices. The
        // avatar the user already has is still sent back.
        QTest::newRow("a bare list of avatars offers none")
            << j(withAvatar) << j(Json::array({{{"url", "/a/1.png"}}}))
            << QVariant(QVariantMap{{"save", true}, {"nickname", "星河"}, {"bio", "你好"}, {"avatarUrl", "/a/1.png"}})
            << QStringList{} << j(Json{{"nickname", "星河"}, {"bio", "你好"}, {"avatarUrl", "/a/1.png"}});
        // An invalid QVariant stands for closing without an answer. The empty Json is written as
        // null, which editProfile() reads as nothing sent.
        QTest::newRow("cancelled") << j(user()) << j(offered) << QVariant() << QStringList{"/a/1.png", "/a/2.png"}
                                   << j(Json());
    }
    void editProfile()
    {
        QFETCH(QByteArray, meText);
        QFETCH(QByteArray, avatarsText);
        QFETCH(QVariant, answer);
        QFETCH(QStringList, offered);
        QFETCH(QByteArray, sentText);
        const Json me = Json::parse(meText.toStdString());
        const Json avatars = Json::parse(avatarsText.toStdString());
        const Json sent = Json::parse(sentText.toStdString());
        AppFixture f;
        f.signIn(me);
        scriptStats(f.service, 1, 0);
        f.service.setJson("GET", "/api/v1/avatars", avatars);
        // The reply repeats the unchanged user, so the test looks at the request body and not at
        // new texts on the screen.
        f.service.setJson("PATCH", "/api/v1/users/me", me);
        ProfileScreen screen;
        screen.activate(QStringLiteral("edit"));
        QTRY_COMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets[0].name, QStringLiteral("ProfileEditSheet"));
        QCOMPARE(f.sheets[0].args.value("nickname").toString(), QStringLiteral("星河"));
        QCOMPARE(f.sheets[0].args.value("avatars").toStringList(), offered);
        // Counted after the sheet has opened, so that calls made by signing in or loading do not
        // blur the check for exactly one reload.
        const int meCalls = f.service.countOf("GET", "/api/v1/users/me");
        f.navigator()->finish(f.sheets[0].id, answer);
        if (sent.is_null()) {
            // Lets queued work run first; otherwise a request about to be sent would be missed.
            QCoreApplication::processEvents();
            QCOMPARE(f.service.countOf("PATCH", "/api/v1/users/me"), 0);
            return;
        }
        QVERIFY(f.waitForNotice(QStringLiteral("资料已更新")));
        const auto patches = f.service.requestsTo("PATCH", "/api/v1/users/me");
        QCOMPARE(patches.size(), 1);
        // The whole body is compared, so an extra key fails as much as a missing one. The order of
        // keys does not matter.
        QVERIFY2(patches[0].json() == sent, patches[0].json().dump().c_str());
        QVERIFY(patches[0].hasHeader("Authorization"));
        QCOMPARE(f.service.countOf("GET", "/api/v1/users/me"), meCalls + 1); // the user is reloaded first
    }

    void editRefusedShowsTheMessage()
    {
        AppFixture f;
        f.signIn(user());
        scriptStats(f.service, 1, 0);
        f.service.setJson("GET", "/api/v1/avatars", Json{{"avatars", Json::array()}});
        f.service.setJson("PATCH", "/api/v1/users/me", Json{{"message", "昵称不能超过 20 个字"}}, 400);
        ProfileScreen screen;
        screen.activate(QStringLiteral("edit"));
        QTRY_COMPARE(f.sheets.size(), 1);
        // Thirty characters exceed the twenty named in the scripted refusal. The answer also lacks
        // bio and avatarUrl, and the edit must still be sent.
        f.navigator()->finish(f.sheets[0].id, QVariantMap{{"save", true}, {"nickname", QString(30, QChar(u'长'))}});
        QVERIFY(f.waitForNotice(QStringLiteral("昵称不能超过 20 个字")));
        QVERIFY(!f.noticeTexts.contains(QStringLiteral("资料已更新")));
        QCOMPARE(f.sheets.size(), 1); // not reopened
    }

    void passwordPageResultAndSignOut()
    {
        AppFixture f;
        f.signIn(user());
        scriptStats(f.service, 1, 0);
        ProfileScreen screen;
        screen.activate(QStringLiteral("password"));
        QTRY_COMPARE(f.pages.size(), 1);
        QCOMPARE(f.pages[0].name, QStringLiteral("ChangePasswordScreen"));
        // A result of true reports a changed password and brings the notice; the empty result
        // further down means the user just went back.
        f.navigator()->finish(f.pages[0].id, true);
        QVERIFY(f.waitForNotice(ProfileScreen::passwordChangedText()));
        // Back without a result: no notice.
        f.noticeTexts.clear();
        screen.activate(QStringLiteral("password"));
        // The record of opened pages only grows, so the second visit is entry 1 although the first
        // page is already closed.
        QTRY_COMPARE(f.pages.size(), 2);
        f.navigator()->finish(f.pages[1].id, QVariant());
        QCoreApplication::processEvents();
        QVERIFY(f.noticeTexts.isEmpty());

        // Signing out at once, without a question.
        f.service.setJson("POST", "/api/v1/auth/logout", Json::object());
        screen.logout();
        // Retried because signing out finishes asynchronously after logout() has returned.
        QTRY_VERIFY(!f.auth()->signedIn());
        QVERIFY(f.dialogs.isEmpty());
        QVERIFY(!screen.signedIn());
    }

    // Destroys the screen between request and reply. Whatever resumes afterwards must not touch it
    // or raise a notice.
    void closedWhileLoadingAppliesNothing()
    {
        AppFixture f;
        f.signIn(user());
        scriptStats(f.service, 1, 0);
        // Replaces the statistics reply set just above with a held one. This has to happen before
        // the screen exists, since its constructor sends the request.
        f.service.set("GET", statsPath(), FakeReply::json(Json{{"followerCount", 5}}).hold());
        auto screen = std::make_unique<ProfileScreen>();
        // Without this wait the screen could be gone before anything was sent, and the test would
        // prove nothing.
        QVERIFY(f.service.waitForRequests("GET", statsPath()));
        screen.reset();
        f.service.releaseHeld();
        // Waits for the late reply to leave the service; the event pass after it lets any leftover
        // continuation run before the notices are checked.
        QTRY_COMPARE(f.service.heldCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestProfile)
#include "test_profile.moc"
