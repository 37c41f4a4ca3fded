// Real-name verification: the status the service reports, the form's checks,
// the submission and what the page shows after it.
#include "app_fixture.h"
#include "real_name.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {

// Reading the status and submitting the form share this path; the tests tell them apart by GET and
// POST.
const QString kPath = QStringLiteral("/api/v1/me/real-name");

// A signed-in, unverified user with the page open. The fixture is declared first, so it is built
// before the screen and destroyed after it; swapping the two members would let the screen outlive
// the service that answers it.
struct Page {
    AppFixture f;
    RealNameScreen screen;
    Page() { f.signIn(Json { { "id", "u1" }, { "nickname", "星河" }, { "realNameStatus", "unverified" } }); }
    void load(const Json& status)
    {
        // Replaces the GET reply before loading, so a test can call load() repeatedly to move the
        // page from one status to the next. The load has ended when this returns.
        f.service.setJson("GET", kPath, status);
        await(screen._load());
    }
};

} // namespace

// Each test builds its own Page, and a data-driven test builds one for each row, so replies,
// notices and field contents do not carry over.
class TestRealName : public QObject {
    Q_OBJECT
private slots:
    void statusCard_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("maskLine");
        QTest::newRow("verified with masks")
            << QByteArray(R"({"status":"verified","realNameMask":"张*","idNumberMask":"110***********123X"})")
            << "verified"
            << "已实名"
            << "已完成实名认证，可以创建直播间并开播"
            << "张*  ·  110***********123X";
        // A missing mask shows as "-" beside the one that is there. With neither mask, as in the
        // rows below, the whole line is empty.
        QTest::newRow("pending, masked name only")
            << QByteArray(R"({"status":"pending","realNameMask":"李**"})") << "pending"
            << "审核中"
            << "资料已提交，请等待管理员审核"
            << "李**  ·  -";
        // The reason given by the service stays out of the status text, which keeps its general
        // wording; the page offers it separately through rejectReason().
        QTest::newRow("rejected") << QByteArray(R"({"status":"rejected","rejectReason":"照片不清晰"})") << "rejected"
                                  << "未通过"
                                  << "认证未通过，请核对资料后重新提交"
                                  << "";
        // Null, an unknown word and a value of the wrong type all fall back to unverified, so the
        // user still gets a usable page.
        QTest::newRow("null status") << QByteArray(R"({"status":null})") << "unverified"
                                     << "未认证"
                                     << "完成实名认证后即可开播"
                                     << "";
        QTest::newRow("unknown status") << QByteArray(R"({"status":"frozen"})") << "unverified"
                                        << "未认证"
                                        << "完成实名认证后即可开播"
                                        << "";
        QTest::newRow("status as a number") << QByteArray(R"({"status":7})") << "unverified"
                                            << "未认证"
                                            << "完成实名认证后即可开播"
                                            << "";
    }
    void statusCard()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, maskLine);
        Page p;
        // The page counts as loading from construction, before any request has been made.
        QVERIFY(p.screen.loading());
        p.load(Json::parse(reply.toStdString()));
        QVERIFY(!p.screen.loading());
        QCOMPARE(p.screen.statusKey(), key);
        QCOMPARE(p.screen.statusTitle(), title);
        QCOMPARE(p.screen.statusText(), text);
        QCOMPARE(p.screen.maskLine(), maskLine);
        // An unusable status is not reported as a failure either: the fallback is silent.
        QVERIFY(p.f.noticeTexts.isEmpty());
    }

    void flagsOfTheStatus()
    {
        Page p;
        p.load(Json { { "status", "unverified" }, { "requiredForStreaming", true }, { "autoApprove", true },
            { "rejectReason", nullptr } });
        // The null rejectReason sent along with these flags must read as an empty string.
        QVERIFY(p.screen.requiredForStreaming());
        QVERIFY(p.screen.autoApprove());
        QCOMPARE(p.screen.rejectReason(), QString());
        // Only JSON true counts as set.
        p.load(Json { { "status", "unverified" }, { "requiredForStreaming", "true" }, { "autoApprove", 1 } });
        // The first load set both flags, so this also shows that a later reply clears them and
        // does not merely leave them alone.
        QVERIFY(!p.screen.requiredForStreaming());
        QVERIFY(!p.screen.autoApprove());
    }

    // A failed load tells why and keeps what was known; before any load the
    // page reads as unverified with the form.
    void failedLoadKeepsThePreviousStatus()
    {
        Page p;
        // The message in the body of the failed reply is what the user gets to see.
        p.f.service.setJson("GET", kPath, Json { { "message", "服务繁忙" } }, 503);
        await(p.screen._load());
        QCOMPARE(p.f.noticeTexts, QStringList { "服务繁忙" });
        QVERIFY(!p.screen.loading());
        QCOMPARE(p.screen.statusKey(), QStringLiteral("unverified"));

        // Moves the page off its default status; otherwise a kept status and a reset one would
        // look the same below.
        p.load(Json { { "status", "pending" } });
        // The request succeeds, but the body is an array where the page expects an object. That
        // must not turn pending back into unverified.
        p.f.service.setJson("GET", kPath, Json::array());
        await(p.screen._load());
        QCOMPARE(p.screen.statusKey(), QStringLiteral("pending"));
    }

    void refreshWaitsForTheFirstLoad()
    {
        Page p;
        // The held reply keeps the first load open while the further reloads are asked for.
        p.f.service.on("GET", kPath, FakeReply::json(Json { { "status", "pending" } }).hold());
        QSignalSpy began(&p.screen, &RealNameScreen::loadingChanged);
        p.screen.reload();
        p.screen.reload(); // the first load has not ended: nothing
        p.screen.reload();
        // Three calls, one signal: the second and third call returned without starting anything.
        QCOMPARE(began.count(), 1);
        QVERIFY(p.f.service.waitForRequests("GET", kPath, 1));
        p.f.service.releaseHeld();
        QTRY_VERIFY(!p.screen.loading());
        p.f.service.setJson("GET", kPath, Json { { "status", "verified" } });
        p.screen.reload();
        // The count includes the first load, so the second request is the one made by this reload.
        QVERIFY(p.f.service.waitForRequests("GET", kPath, 2));
        QTRY_COMPARE(p.screen.statusKey(), QStringLiteral("verified"));
    }

    // Two reloads in flight (the pull, then the header's button): whichever
    // answer comes in last, the page shows the latest, and the pull spinner
    // stays until that one is in.
    void latestReloadWins_data()
    {
        // True lets the older reload's answer out first and delays the newer one; false lets the
        // newer answer arrive while the older is still held.
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older answer arrives last") << false;
        QTest::newRow("newer answer arrives last") << true;
    }
    void latestReloadWins()
    {
        QFETCH(bool, olderFirst);
        Page p;
        // The first load at once; the older reload held until released.
        p.f.service.onCall("GET", kPath, [=, asked = std::make_shared<int>(0)](const FakeRequest&) {
            // The counter sits behind a shared pointer so that the non-mutable lambda can raise it
            // and copies of the lambda share it. Requests 1, 2 and 3 answer unverified, pending
            // and verified, so the status shown tells which answer was applied.
            const int n = ++*asked;
            FakeReply reply
                = FakeReply::json(Json { { "status", n == 1 ? "unverified" : n == 2 ? "pending" : "verified" } });
            // The older reload is held in both rows. The newer one is delayed only if the older
            // must finish first, which leaves time to check the page between the two answers.
            if (n == 2)
                reply.hold();
            else if (n == 3 && olderFirst)
                reply.after(400);
            return reply;
        });
        p.screen.reload();
        // A reload asked for during the first load is ignored, so that load has to end first. It
        // also does not count as reloading, which is kept for the later ones.
        QTRY_VERIFY(!p.screen.loading());
        QVERIFY(!p.screen.reloading());
        // Created after the first load, so it counts only the replies to the two reloads.
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        p.screen.reload();
        // The older request must have reached the service before the newer one is sent; otherwise
        // the two could swap numbers and with them their answers.
        QTRY_COMPARE(p.f.service.heldCount(), 1);
        p.screen.reload();
        QVERIFY(p.screen.reloading());
        QVERIFY(p.f.service.waitForRequests("GET", kPath, 3));
        if (olderFirst)
            p.f.service.releaseHeld();

        QTRY_COMPARE(replies.size(), 1);
        // With the older answer in first, the page still reads unverified: its "pending" was
        // dropped because a newer reload was already under way.
        QCOMPARE(p.screen.statusKey(), olderFirst ? QStringLiteral("unverified") : QStringLiteral("verified"));
        // The spinner follows the newest request only. It runs on after the older answer, and it
        // stops at the newer one even though the older is still held.
        QCOMPARE(p.screen.reloading(), olderFirst);
        if (!olderFirst)
            p.f.service.releaseHeld();
        // Waiting for both replies makes sure the late one had its chance to overwrite the status
        // before the checks below.
        QTRY_COMPARE(replies.size(), 2);
        QCOMPARE(p.screen.statusKey(), QStringLiteral("verified"));
        QVERIFY(!p.screen.reloading());
        QVERIFY(!p.screen.loading());
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("notice");
        // The spaces do not count: one character is left, which is too short for a name. The
        // number is well formed, so only the name can cause the notice.
        QTest::newRow("one-character name") << " 张 "
                                            << "11010519491231002X"
                                            << "请填写真实姓名";
        QTest::newRow("no name") << ""
                                 << "11010519491231002X"
                                 << "请填写真实姓名";
        // From here on the name is good, so the check reaches the number.
        QTest::newRow("17 digits") << "张三"
                                   << "11010519491231002"
                                   << "请输入 18 位居民身份证号";
        QTest::newRow("letter other than X") << "张三"
                                             << "11010519491231002Y"
                                             << "请输入 18 位居民身份证号";
        // The length is right at 18, but X is accepted only in the last place.
        QTest::newRow("X inside") << "张三"
                                  << "1101051949123X0021"
                                  << "请输入 18 位居民身份证号";
        // 17 full-width digits and an X also make 18 characters, so this row fails on the kind of
        // digit and not on the length.
        QTest::newRow("full-width digits") << "张三"
                                           << "１１０１０５１９４９１２３１００２X"
                                           << "请输入 18 位居民身份证号";
    }
    void checksBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, notice);
        Page p;
        p.screen.setRealName(name);
        p.screen.setIdNumber(number);
        await(p.screen._submit());
        QCOMPARE(p.f.noticeTexts, QStringList { notice });
        // The checks run before anything is sent, so a refused form costs no request.
        QCOMPARE(p.f.service.countOf("POST", kPath), 0);
        QVERIFY(!p.screen.submitting());
    }

    // The field keeps capitals, as typed.
    void numberFieldTakesCapitals()
    {
        Page p;
        QSignalSpy changed(&p.screen, &RealNameScreen::fieldsChanged);
        p.screen.setIdNumber(QStringLiteral("11010519491231002x"));
        QCOMPARE(p.screen.idNumber(), QStringLiteral("11010519491231002X"));
        // Changing the case must not cause a second signal; the view hears of one edit.
        QCOMPARE(changed.count(), 1);
    }

    void submission_data()
    {
        QTest::addColumn<QString>("replyStatus");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("notice");
        QTest::newRow("pending") << "pending"
                                 << "pending"
                                 << "资料已提交，请等待管理员审核";
        QTest::newRow("verified at once") << "verified"
                                          << "verified"
                                          << "实名认证已通过，现在可以开播";
    }
    void submission()
    {
        QFETCH(QString, replyStatus);
        QFETCH(QString, key);
        QFETCH(QString, notice);
        Page p;
        p.load(Json { { "status", "unverified" } });
        p.f.service.setJson("POST", kPath, Json { { "status", ss(replyStatus) }, { "realNameMask", "张*" } });
        // A successful submission also fetches the user again, and the session takes its verified
        // state from this reply, not from the answer to the POST.
        p.f.service.setJson("GET", "/api/v1/users/me",
            Json { { "id", "u1" }, { "nickname", "星河" }, { "realNameStatus", ss(replyStatus) } });
        p.screen.setRealName(QStringLiteral("  张三 "));
        p.screen.setIdNumber(QStringLiteral(" 11010519491231002x"));
        await(p.screen._submit());
        const auto sent = p.f.service.requestsTo("POST", kPath);
        QCOMPARE(sent.size(), 1);
        // Compares the whole body: the spaces around both values are gone and the x is a capital.
        QVERIFY(sent[0].json() == (Json { { "realName", "张三" }, { "idNumber", "11010519491231002X" } }));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(p.screen.statusKey(), key);
        // The session was refreshed before the notice, so the opener sees it.
        QCOMPARE(p.f.auth()->isRealNameVerified(), replyStatus == QLatin1String("verified"));
        QCOMPARE(p.f.noticeTexts, QStringList { notice });
        QVERIFY(!p.screen.submitting());
    }

    void refusedSubmissionKeepsTheFields()
    {
        Page p;
        // Starts from rejected, so that an unchanged status can be told from the default
        // unverified.
        p.load(Json { { "status", "rejected" }, { "rejectReason", "信息不一致" } });
        p.f.service.setJson("POST", kPath, Json { { "message", "该身份证号已被其他账号使用" } }, 409);
        p.screen.setRealName(QStringLiteral("张三"));
        // The form accepts this number as well as the one ending in X after the same 17 digits: it
        // checks length and kind of characters, not whether the last one matches the rest.
        p.screen.setIdNumber(QStringLiteral("110105194912310021"));
        await(p.screen._submit());
        QCOMPARE(p.f.noticeTexts, QStringList { "该身份证号已被其他账号使用" });
        // The fields stay filled so the user can correct them without typing everything again.
        QCOMPARE(p.screen.realName(), QStringLiteral("张三"));
        QCOMPARE(p.screen.idNumber(), QStringLiteral("110105194912310021"));
        QCOMPARE(p.screen.statusKey(), QStringLiteral("rejected"));
        QVERIFY(!p.screen.submitting());
    }

    // Closed while the submission is under way: nothing is shown, but the
    // session still learns the new status.
    void closedDuringSubmission()
    {
        Page p;
        p.f.service.on("POST", kPath, FakeReply::json(Json { { "status", "verified" } }).hold());
        p.f.service.setJson("GET", "/api/v1/users/me",
            Json { { "id", "u1" }, { "nickname", "星河" }, { "realNameStatus", "verified" } });
        p.screen.setRealName(QStringLiteral("张三"));
        p.screen.setIdNumber(QStringLiteral("110105194912310021"));
        // Not awaited, because the page has to be closed while the request is still open.
        p.screen.submit();
        // Closing only after the request has arrived makes sure there is a submission to outlive
        // the page.
        QVERIFY(p.f.service.waitForRequests("POST", kPath, 1));
        p.screen.close();
        p.f.service.releaseHeld();
        // The user signed in as unverified, so this can turn true only through the refresh that
        // follows the held answer.
        QTRY_VERIFY(p.f.auth()->isRealNameVerified());
        QVERIFY(p.f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestRealName)
#include "test_real_name.moc"
