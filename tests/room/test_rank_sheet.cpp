// The contribution rank sheet against the fake service.
#include "app_fixture.h"
#include "qml_harness.h"
#include "room_rank_sheet.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {
// One text per row as the sheet shows it: the text of the row's item `name`.
QStringList column(QQuickItem* view, int rows, const char* name)
{
    QStringList out;
    for (int i = 0; i < rows; ++i) {
        QQuickItem* row = QmlHarness::findItem(view, QStringLiteral("rankRow%1").arg(i));
        QQuickItem* item = row ? QmlHarness::findItem(row, QLatin1String(name)) : nullptr;
        out << (item ? item->property("text").toString() : QStringLiteral("<none>"));
    }
    return out;
}

QStringList ownFlags(QQuickItem* view, int rows)
{
    QStringList out;
    for (int i = 0; i < rows; ++i) {
        QQuickItem* row = QmlHarness::findItem(view, QStringLiteral("rankRow%1").arg(i));
        out << (row ? row->property("own").toString() : QStringLiteral("<none>"));
    }
    return out;
}
} // namespace

class TestRankSheet : public QObject {
    Q_OBJECT
private slots:
    // Follows one set of entries from the service's JSON to the texts on screen, then checks what
    // a balance refresh and a sign-out do to the rows already shown.
    void rowsLabelsAndOwnEntry()
    {
        AppFixture f;
        f.signIn(Json{{"id", "u2"}, {"nickname", "我自己"}});
        // Each entry leaves something different out: the second has no nickname but is the
        // viewer's own, the third has no coins, the fourth has neither name nor coins, the fifth
        // has no rank and the last has an empty nickname.
        f.service.setJson("GET", "/api/v1/rooms/r1/rank",
                         Json::array({{{"rank", 1}, {"userId", "u1"}, {"nickname", "大哥"}, {"starCoins", 25000}},
                                      {{"rank", 2}, {"userId", "u2"}, {"starCoins", 1500}},
                                      {{"rank", 3}, {"userId", "u3"}, {"nickname", "小妹"}},
                                      {{"rank", 4}, {"userId", "u4"}},
                                      {{"userId", "u5"}, {"nickname", "无名次"}},
                                      {{"rank", 6}, {"nickname", ""}}}));
        QmlWarningGuard guard;
        QmlHarness h(QSize(480, 800));
        QQuickItem* view = h.create(QStringLiteral("RoomRankSheetView"), {{"args", QVariantMap{{"roomId", "r1"}}}});
        QVERIFY2(view, qPrintable(h.lastError()));
        view->setSize(QSizeF(480, 760));
        auto* sheet = qobject_cast<RoomRankSheet*>(view->property("screen").value<QObject*>());
        QVERIFY(sheet);
        // Watches the model from here to the end of the test, so an inconsistent change signal
        // during the load or the sign-out fails the test as well.
        QAbstractItemModelTester tester(sheet->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(h.show());
        QTRY_VERIFY(!sheet->loading());
        // The ranking is requested without credentials even though a user is signed in. Indexing
        // the first request is fine here because loading has already ended.
        QVERIFY(!f.service.requestsTo("GET", "/api/v1/rooms/r1/rank")[0].hasHeader("Authorization"));
        // The end of loading does not mean the row items exist yet. Waiting for the last of the
        // six lets the column checks below find them.
        QTRY_VERIFY(QmlHarness::findItem(view, QStringLiteral("rankRow5")));
        QCOMPARE(column(view, 6, "rankLabel"), (QStringList{"🥇", "🥈", "🥉", "4", "-", "6"}));
        // A name the service sent empty is still a name; only a missing one is anonymous.
        QCOMPARE(column(view, 6, "rankName"), (QStringList{"大哥", "我（我）", "小妹", "匿名用户", "无名次", ""}));
        QCOMPARE(ownFlags(view, 6), (QStringList{"false", "true", "false", "false", "false", "false"}));
        // From ten thousand on the amount is shortened, so 25000 becomes 2.5万, while 1500 is
        // written out. Entries without coins count as 0.
        QCOMPARE(column(view, 6, "rankCoins"),
                 (QStringList{"2.5万 星币", "1500 星币", "0 星币", "0 星币", "0 星币", "0 星币"}));
        QStringList avatars;
        for (int i = 0; i < 6; ++i)
            avatars << QmlHarness::findItem(QmlHarness::findItem(view, QStringLiteral("rankRow%1").arg(i)),
                                            QStringLiteral("rankAvatar"))
                           ->property("name")
                           .toString();
        // The avatar goes by the nickname alone: both entries without one get 用, the viewer's own
        // included, although its label reads 我（我）. The empty nickname stays empty.
        QCOMPARE(avatars, (QStringList{"大哥", "用", "小妹", "用", "无名次", ""}));

        // A balance refresh changes the user record, not who it is: the rows
        // are not rebuilt. Signing out re-renders: no row is one's own any more.
        QSignalSpy resets(sheet->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy me(sheet, &RoomRankSheet::meChanged);
        // The refreshed record has the same id and only a new balance, so meChanged must stay
        // silent.
        f.service.onJson("GET", QStringLiteral("/api/v1/users/me"),
                         Json{{"id", "u2"}, {"nickname", "我自己"}, {"balanceCents", 100}});
        await(f.auth()->refreshUser());
        QCOMPARE(f.auth()->user()->balanceCents, 100);
        QVERIFY(me.isEmpty());
        f.auth()->signOut();
        QTRY_VERIFY(!f.auth()->signedIn());
        // Signing out counts as one change of identity. Row 1 then loses its own flag and, having
        // no nickname, falls back to the anonymous label; the empty reset spy shows that the rows
        // were updated in place.
        QTRY_COMPARE(me.size(), 1);
        QCOMPARE(ownFlags(view, 6), (QStringList{"false", "false", "false", "false", "false", "false"}));
        QCOMPARE(column(view, 6, "rankName").at(1), QStringLiteral("匿名用户"));
        QVERIFY(resets.isEmpty());
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void ownEntryWithNickname()
    {
        QCOMPARE(RoomRankSheet::displayName(RankItem::fromJson(Json{{"nickname", "阿光"}}), true), QStringLiteral("阿光（我）"));
        // The suffix is added after the fallback name is chosen, which is why an own entry without
        // a nickname reads 我（我）.
        QCOMPARE(RoomRankSheet::displayName(RankItem::fromJson(Json::object()), true), QStringLiteral("我（我）"));
    }

    void refreshKeepsRowsWithoutSpinner()
    {
        AppFixture f;
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array({{{"rank", 1}, {"userId", "a"}}}));
        RoomRankSheet sheet;
        sheet.open(QStringLiteral("r1"));
        QTRY_VERIFY(!sheet.loading());
        QCOMPARE(sheet.items().size(), 1);

        // Attached only after the first load has finished, so a single recorded change would mean
        // that the refresh touched the load state.
        QSignalSpy loading(sheet.load(), &LoadState::statusChanged);
        // The reply is held back so that the checks below run while the refresh is under way; an
        // immediate answer could replace the rows before they are looked at.
        f.service.set("GET", "/api/v1/rooms/r1/rank",
                     FakeReply::json(Json::array({{{"rank", 1}, {"userId", "b"}}, {{"rank", 2}, {"userId", "a"}}})).hold());
        sheet._load();
        // The count includes the request made by open(), so the refresh is the second one and the
        // failing refresh further down the third.
        QVERIFY(f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank", 2));
        QVERIFY(!sheet.loading());
        QCOMPARE(sheet.items().size(), 1); // the old entries stay on view
        f.service.releaseHeld();
        QTRY_COMPARE(sheet.items().size(), 2);
        QVERIFY(loading.isEmpty());

        // A failed refresh keeps what is shown.
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json{{"message", "x"}}, 500);
        sheet._load();
        QVERIFY(f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank", 3));
        // A failed refresh changes nothing that could be waited for, so a fixed pause gives the
        // 500 reply time to arrive before the rows and notices are checked.
        QTest::qWait(50);
        QCOMPARE(sheet.items().size(), 2);
        QVERIFY(f.noticeTexts.isEmpty());
    }

    void failedFirstLoadIsEmptyNotSpinning()
    {
        AppFixture f; // the rank route is not scripted: 404
        RoomRankSheet sheet;
        sheet.open(QStringLiteral("r1"));
        // The error reply must end the loading state too. What remains is an empty sheet, with no
        // notice raised.
        QTRY_VERIFY(!sheet.loading());
        QVERIFY(sheet.empty());
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestRankSheet)
#include "test_rank_sheet.moc"
