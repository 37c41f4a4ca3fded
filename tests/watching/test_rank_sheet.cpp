// The contribution rank sheet against the fake service.
#include "app_fixture.h"
#include "room_rank_sheet.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Reads one field from each row, in row order, as text: booleans become "true" or "false" and
// numbers their digits. A missing key would give an empty string, which the expected lists would
// not match.
QStringList column(const RoomRankSheet& sheet, const char* key)
{
    QStringList out;
    for (const QVariant& row : sheet.rows())
        out << row.toMap().value(QLatin1String(key)).toString();
    return out;
}
} // namespace

class TestRankSheet : public QObject {
    Q_OBJECT
private slots:
    void rowsLabelsAndOwnEntry()
    {
        AppFixture f;
        // The id matches the second entry below, which makes that row the user's own.
        f.signIn(Json{{"id", "u2"}, {"nickname", "我自己"}});
        // The entries differ in what they leave out: u2 the nickname, u3 the coins, u4 both, u5
        // rank and coins. A missing rank becomes "-", missing coins become 0.
        f.service.setJson("GET", "/api/v1/rooms/r1/rank",
                         Json::array({{{"rank", 1}, {"userId", "u1"}, {"nickname", "大哥"}, {"starCoins", 25000}},
                                      {{"rank", 2}, {"userId", "u2"}, {"starCoins", 1500}},
                                      {{"rank", 3}, {"userId", "u3"}, {"nickname", "小妹"}},
                                      {{"rank", 4}, {"userId", "u4"}},
                                      {{"userId", "u5"}, {"nickname", "无名次"}}}));
        RoomRankSheet sheet;
        // Loading is already true before open(), so the sheet never starts out looking empty.
        QVERIFY(sheet.loading());
        sheet.open(QVariantMap{{"roomId", "r1"}});
        QTRY_VERIFY(!sheet.loading());
        // The request goes out without the token even though a user is signed in.
        QVERIFY(!f.service.requestsTo("GET", "/api/v1/rooms/r1/rank")[0].hasHeader("Authorization"));
        QCOMPARE(column(sheet, "rankLabel"), (QStringList{"🥇", "🥈", "🥉", "4", "-"}));
        QCOMPARE(column(sheet, "name"), (QStringList{"大哥", "我（我）", "小妹", "匿名用户", "无名次"}));
        QCOMPARE(column(sheet, "own"), (QStringList{"false", "true", "false", "false", "false"}));
        // Without a nickname the avatar falls back to 用, also on the user's own row, where the
        // name reads 我（我）.
        QCOMPARE(column(sheet, "avatarName"), (QStringList{"大哥", "用", "小妹", "用", "无名次"}));
        QCOMPARE(column(sheet, "starCoins"), (QStringList{"25000", "1500", "0", "0", "0"}));

        // Signing out re-renders: no row is one's own any more.
        QSignalSpy rerender(&sheet, &RoomRankSheet::rowsChanged);
        f.auth()->signOut();
        QTRY_VERIFY(!rerender.isEmpty());
        QTRY_VERIFY(!f.auth()->signedIn());
        QCOMPARE(column(sheet, "own"), (QStringList{"false", "false", "false", "false", "false"}));
        // With no nickname and no longer the user's own, the row falls back to the anonymous name.
        QCOMPARE(column(sheet, "name").at(1), QStringLiteral("匿名用户"));
    }

    void ownEntryWithNickname()
    {
        QCOMPARE(RoomRankSheet::displayName(RankItem::fromJson(Json{{"nickname", "阿光"}}), true), QStringLiteral("阿光（我）"));
        QCOMPARE(RoomRankSheet::displayName(RankItem::fromJson(Json::object()), true), QStringLiteral("我（我）"));
    }

    void refreshKeepsRowsWithoutSpinner()
    {
        AppFixture f;
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array({{{"rank", 1}, {"userId", "a"}}}));
        RoomRankSheet sheet;
        // open() takes a bare room id as well as the map with roomId used above.
        sheet.open(QStringLiteral("r1"));
        QTRY_VERIFY(!sheet.loading());
        QCOMPARE(sheet.rows().size(), 1);

        // Watched only from here on, after the first load has ended, so a signal can come only
        // from the refreshes.
        QSignalSpy loading(&sheet, &RoomRankSheet::loadingChanged);
        f.service.set("GET", "/api/v1/rooms/r1/rank",
                     FakeReply::json(Json::array({{{"rank", 1}, {"userId", "b"}}, {{"rank", 2}, {"userId", "a"}}})).hold());
        sheet._load();
        // The count covers the whole test: the first load is request one, this refresh is request
        // two.
        QVERIFY(f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank", 2));
        QVERIFY(!sheet.loading());
        QCOMPARE(sheet.rows().size(), 1); // the old entries stay on view
        f.service.releaseHeld();
        QTRY_COMPARE(sheet.rows().size(), 2);
        QVERIFY(loading.isEmpty());

        // A failed refresh keeps what is shown.
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json{{"message", "x"}}, 500);
        sheet._load();
        QVERIFY(f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank", 3));
        // A failed refresh changes nothing that could be waited for, so the test gives the reply a
        // fixed time to be handled before checking that the rows are still there.
        QTest::qWait(50);
        QCOMPARE(sheet.rows().size(), 2);
        QVERIFY(f.noticeTexts.isEmpty());
    }

    void failedFirstLoadIsEmptyNotSpinning()
    {
        AppFixture f; // the rank route is not scripted: 404
        RoomRankSheet sheet;
        sheet.open(QStringLiteral("r1"));
        QTRY_VERIFY(!sheet.loading());
        // A failed first load ends as the empty state, without a notice.
        QVERIFY(sheet.empty());
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestRankSheet)
#include "test_rank_sheet.moc"
