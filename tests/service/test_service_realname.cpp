// Real-name verification end to end: validation, the review flow, one
// identity number per account, automatic approval, and what reaches the disk.
#include "app_fixture.h"
#include "service_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

namespace {

// Three characters long, so its expected mask is 张**: the first character stays and each of the
// other two becomes a star.
const QString kName = QStringLiteral("张小凡");
// Ends in X, the one letter the number may hold. Rows and tests that type it with a lower-case x
// rely on both spellings counting as the same number.
const QString kNumber = QStringLiteral("11010519491231002X");

QByteArray body(const QString& name, const QString& number)
{
    return QByteArray::fromStdString(Json { { "realName", ss(name) }, { "idNumber", ss(number) } }.dump());
}

QByteArray tokenOf(ServiceHarness& h, const QString& account)
{
    return h.signIn(account).accessTokenOrEmpty().toLatin1();
}

// Takes the fixture instead of a service. Calling operator-> by hand yields the pointer to the
// current ServiceHarness, so tests using the shared h and tests building their own service go
// through the same sign-in.
QByteArray tokenOf(const HarnessPerFunction& h, const QString& account)
{
    return tokenOf(*h.operator->(), account);
}

// A reply without a message gives an empty string, so the comparison fails with readable text. The
// default covers only a missing key: value() throws if the reply is not a JSON object.
std::string message(const ServiceHarness::Raw& reply)
{
    return reply.json().value("message", std::string());
}

} // namespace

// Most tests use the service behind h and the three request helpers. Tests that need a special
// configuration build their own ServiceHarness, because the settings are handed over when it is
// constructed.
class TestServiceRealName : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // The defaults are a valid pair, so tests about the review flow pass only a token. Two calls
    // with defaults also send the same identity number, which the one-account rule depends on.
    ServiceHarness::Raw submit(const QByteArray& token, const QString& name = kName, const QString& number = kNumber)
    {
        return h->raw("POST", QStringLiteral("/api/v1/me/real-name"), body(name, number), token);
    }
    // The default payload is a null Json and sends an empty body, which is how approve is called;
    // reject passes an object with a reason. For example, action approve and user 10001 post to
    // /api/v1/admin/real-name/10001/approve.
    ServiceHarness::Raw admin(const QByteArray& token, const QString& action, qint64 user, const Json& payload = {})
    {
        return h->raw("POST", QStringLiteral("/api/v1/admin/real-name/%1/%2").arg(user).arg(action),
            payload.is_null() ? QByteArray() : QByteArray::fromStdString(payload.dump()), token);
    }
    // Reads the status from the user profile rather than from the real-name endpoint, so a test
    // that checks both sees whether the two agree.
    std::string userStatus(const QByteArray& token)
    {
        return h->raw("GET", QStringLiteral("/api/v1/users/me"), {}, token).json().value("realNameStatus", "");
    }

private slots:
    // Qt Test runs this before each test function and each data row; rows of one function still
    // share a service, so a row that changes data has to undo it.
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void validatesAndMasksSubmissions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result"); // the error message, or the masks "name|number"
        QTest::newRow("accepted") << kName << kNumber << 200 << "张**|110***********002X";
        // Both fields carry outer spaces. The mask is built from the trimmed name: two characters
        // give one star, where untrimmed text would show spaces.
        QTest::newRow("two characters, spaces trimmed") << "  李四 "
                                                        << " 110105194912310021 " << 200 << "李*|110***********0021";
        // The typed x comes back as X in the mask, so the number is brought to upper case before
        // it is masked.
        QTest::newRow("lower-case x") << "王五"
                                      << "11010519491231002x" << 200 << "王*|110***********002X";
        QTest::newRow("one character") << "张" << kNumber << 400 << "请填写真实姓名";
        QTest::newRow("blank name") << "   " << kNumber << 400 << "请填写真实姓名";
        // Repeats one character 31 times, so only the length can be the reason for the refusal.
        QTest::newRow("31 characters") << QString(31, QChar(0x5F20)) << kNumber << 400 << "请填写真实姓名";
        QTest::newRow("17 digits") << kName << "11010519491231002" << 400 << "请输入 18 位居民身份证号";
        QTest::newRow("a letter other than X") << kName << "11010519491231002Y" << 400 << "请输入 18 位居民身份证号";
        // Has the right length of 18 and only permitted characters. It is refused because X may
        // stand in the last place only.
        QTest::newRow("X inside") << kName << "1101051949123100X2" << 400 << "请输入 18 位居民身份证号";
        QTest::newRow("19 digits") << kName << "1101051949123100211" << 400 << "请输入 18 位居民身份证号";
    }

    void validatesAndMasksSubmissions()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(int, status);
        QFETCH(QString, result);
        const QByteArray token = tokenOf(h, QStringLiteral("viewer"));
        const auto reply = submit(token, name, number);
        QCOMPARE(reply.status, status);
        // A refused submission must leave the account unverified. Nothing was stored, so the row
        // can return before the clean-up at the end.
        if (status != 200) {
            QCOMPARE(qs(message(reply)), result);
            QCOMPARE(userStatus(token), std::string("unverified"));
            return;
        }
        const Json got = reply.json();
        QCOMPARE(got.at("status").get<std::string>(), std::string("pending"));
        QCOMPARE_JSON(got.at("requiredForStreaming"), true);
        QCOMPARE_JSON(got.at("autoApprove"), false);
        QVERIFY(got.at("rejectReason").is_null());
        QCOMPARE(
            qs(got.at("realNameMask").get<std::string>() + "|" + got.at("idNumberMask").get<std::string>()), result);
        // Reading the record back must give exactly what the submission returned, masks included,
        // so the reply shows stored state and not an echo of the request.
        QCOMPARE_JSON(h->raw("GET", QStringLiteral("/api/v1/me/real-name"), {}, token).json(), got);
        QCOMPARE(userStatus(token), std::string("pending"));
        // Back to unverified for the next row, which shares this service.
        h->service().store().db().exec(QStringLiteral("DELETE FROM real_name_submissions"));
        // The status is kept on the user as well as in the submission, so both have to be reset. A
        // submission left pending would make the next row's submit fail as already under review.
        h->service().store().db().exec(QStringLiteral("UPDATE users SET real_name_status = 'unverified'"));
    }

    void statusBeforeAnySubmission()
    {
        const Json fresh
            = h->raw("GET", QStringLiteral("/api/v1/me/real-name"), {}, tokenOf(h, QStringLiteral("viewer"))).json();
        QCOMPARE(fresh.at("status").get<std::string>(), std::string("unverified"));
        QVERIFY(fresh.at("realNameMask").is_null());
        // Seeded hosts are verified without stored data.
        const Json seeded
            = h->raw("GET", QStringLiteral("/api/v1/me/real-name"), {}, tokenOf(h, QStringLiteral("host"))).json();
        QCOMPARE(seeded.at("status").get<std::string>(), std::string("verified"));
        QVERIFY(seeded.at("idNumberMask").is_null());
        // Without a token the request is refused with 401, before there is an account whose status
        // could be shown.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/me/real-name")).status, 401);
    }

    // Walks one account through pending, rejected, pending again and verified. At each stop it
    // also tries a move that the state does not allow, so the order of the calls is part of the
    // test.
    void reviewMovesOnlyPendingSubmissions()
    {
        const QByteArray viewer = tokenOf(h, QStringLiteral("viewer"));
        const QByteArray boss = tokenOf(h, QStringLiteral("admin"));
        const QByteArray host = tokenOf(h, QStringLiteral("host"));
        QCOMPARE(submit(viewer).status, 200);
        QCOMPARE(message(submit(viewer)), std::string("资料审核中，请耐心等待"));

        // Only administrators review; a host is refused like anyone else.
        for (const auto& refused : { h->raw("GET", QStringLiteral("/api/v1/admin/real-name?status=pending"), {}, host),
                 admin(host, QStringLiteral("approve"), 10001),
                 admin(host, QStringLiteral("reject"), 10001, Json { { "reason", "x" } }) }) {
            QCOMPARE(refused.status, 403);
            QCOMPARE(message(refused), std::string("无权限执行此操作"));
        }

        const Json queue
            = h->raw("GET", QStringLiteral("/api/v1/admin/real-name?status=pending"), {}, boss).json().at("items");
        // Still exactly one pending entry after the second submit and the host's three refused
        // calls: none of them added, approved or rejected anything.
        QCOMPARE(queue.size(), std::size_t(1));
        QCOMPARE(queue[0].at("userId").get<std::string>(), std::string("10001"));
        QCOMPARE(queue[0].at("nickname").get<std::string>(), std::string("小鹿爱看播"));
        QCOMPARE(queue[0].at("realNameMask").get<std::string>(), std::string("张**"));
        QCOMPARE(queue[0].at("idNumberMask").get<std::string>(), std::string("110***********002X"));
        QVERIFY(queue[0].at("submittedAt").is_string());

        // A reason of spaces counts as missing. This call and the one with 101 characters must
        // leave the submission pending, or the valid rejection after them would be answered with
        // 409.
        QCOMPARE(admin(boss, QStringLiteral("reject"), 10001, Json { { "reason", "  " } }).status, 400);
        QCOMPARE(
            admin(boss, QStringLiteral("reject"), 10001, Json { { "reason", std::string(101, 'a') } }).status, 400);
        const Json rejected
            = admin(boss, QStringLiteral("reject"), 10001, Json { { "reason", "证件照片模糊" } }).json();
        QCOMPARE(rejected.at("status").get<std::string>(), std::string("rejected"));
        QCOMPARE(rejected.at("rejectReason").get<std::string>(), std::string("证件照片模糊"));
        QCOMPARE(userStatus(viewer), std::string("rejected"));
        // Rejection is final for that submission: an administrator cannot turn it into an
        // approval, and the user has to submit again first.
        QCOMPARE(admin(boss, QStringLiteral("approve"), 10001).status, 409);
        QCOMPARE(admin(boss, QStringLiteral("approve"), 10012).status, 409); // never submitted
        // An unknown account gives 404, while a known account with nothing to review gives 409 as
        // in the line before.
        QCOMPARE(admin(boss, QStringLiteral("approve"), 424242).status, 404);

        // A rejected user tries again; the old reason goes.
        const Json again = submit(viewer, QStringLiteral("张小帆")).json();
        // The second attempt uses a different name with the same number. The account's own earlier
        // submission does not block it.
        QCOMPARE(again.at("status").get<std::string>(), std::string("pending"));
        QVERIFY(again.at("rejectReason").is_null());
        const Json approved = admin(boss, QStringLiteral("approve"), 10001).json();
        QCOMPARE(approved.at("status").get<std::string>(), std::string("verified"));
        QCOMPARE(userStatus(viewer), std::string("verified"));
        QCOMPARE(message(submit(viewer)), std::string("已完成实名认证，无需重复提交"));
        QCOMPARE(admin(boss, QStringLiteral("reject"), 10001, Json { { "reason", "x" } }).status, 409);
        QVERIFY(h->raw("GET", QStringLiteral("/api/v1/admin/real-name?status=pending"), {}, boss)
                    .json()
                    .at("items")
                    .empty());
        // One entry, although the seeded host is verified too: accounts without submitted data do
        // not appear in this list.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/admin/real-name?status=verified"), {}, boss)
                     .json()
                     .at("items")
                     .size(),
            std::size_t(1));
    }

    void oneIdentityNumberPerAccount()
    {
        const QByteArray viewer = tokenOf(h, QStringLiteral("viewer"));
        const QByteArray other = tokenOf(h, QStringLiteral("naicha"));
        QCOMPARE(submit(viewer).status, 200);
        // The same number however it is typed.
        const auto taken = submit(other, QStringLiteral("赵六"), QStringLiteral(" 11010519491231002x"));
        // Differs from the viewer's number by a leading space and a lower-case x. The conflict
        // shows that numbers are compared after trimming and upper-casing.
        QCOMPARE(taken.status, 409);
        QCOMPARE(message(taken), std::string("该身份证号已被其他账号使用"));
        QCOMPARE(userStatus(other), std::string("unverified"));
        // A rejected submission no longer holds the number...
        QCOMPARE(
            admin(tokenOf(h, QStringLiteral("admin")), QStringLiteral("reject"), 10001, Json { { "reason", "非本人" } })
                .status,
            200);
        QCOMPARE(submit(other, QStringLiteral("赵六")).status, 200);
        // ...and the new holder keeps it.
        QCOMPARE(message(submit(viewer)), std::string("该身份证号已被其他账号使用"));
        // The viewer is still rejected, not locked out: with a number nobody holds, the same
        // account can submit again.
        QCOMPARE(submit(viewer, kName, QStringLiteral("110105194912310021")).status, 200);
    }

    void autoApprovalIsASetting_data()
    {
        QTest::addColumn<bool>("autoApprove");
        QTest::addColumn<QString>("status");
        QTest::newRow("off") << false << "pending";
        QTest::newRow("on") << true << "verified";
    }

    void autoApprovalIsASetting()
    {
        QFETCH(bool, autoApprove);
        QFETCH(QString, status);
        // The setting has to be in place when the service is built, so each row makes its own
        // harness instead of using h.
        ServiceHarness service([&](localsvc::ServiceConfig& c) { c.realNameAutoApprove = autoApprove; });
        const QByteArray token = tokenOf(service, QStringLiteral("viewer"));
        // The flag is reported before anything is submitted, so a client can tell in advance
        // whether a review will follow.
        QCOMPARE_JSON(service.raw("GET", QStringLiteral("/api/v1/me/real-name"), {}, token).json().at("autoApprove"),
            autoApprove);
        const Json reply
            = service.raw("POST", QStringLiteral("/api/v1/me/real-name"), body(kName, kNumber), token).json();
        // With the setting on, the reply to the submission itself already says verified; no
        // administrator call comes in between.
        QCOMPARE(qs(reply.at("status").get<std::string>()), status);
        QCOMPARE(qs(service.raw("GET", QStringLiteral("/api/v1/users/me"), {}, token)
                         .json()
                         .value("realNameStatus", std::string())),
            status);
    }

    void storesOnlySealedDataUnderAPrivateKey()
    {
        // Declared before both services so that it is destroyed after them; the directory must
        // outlive the first one for the second to find its files.
        QTemporaryDir data;
        const auto useData = [&](localsvc::ServiceConfig& c) { c.dataDir = data.path(); };
        // Lives outside the inner block because it is compared with the answer of the restarted
        // service at the end.
        Json before;
        {
            // The block ends this service before the files are examined and before a second one
            // opens the same directory.
            ServiceHarness service(useData);
            const QByteArray token = tokenOf(service, QStringLiteral("viewer"));
            before = service.raw("POST", QStringLiteral("/api/v1/me/real-name"), body(kName, kNumber), token).json();
            QCOMPARE(before.at("status").get<std::string>(), std::string("pending"));

            // Sealed values are bound to their row and field.
            const auto row = service.service().store().db().one(
                QStringLiteral("SELECT * FROM real_name_submissions WHERE user_id = 10001"));
            QVERIFY(row);
            const auto& vault = service.service().store().vault();
            const QString sealedName = row->value(QStringLiteral("name_sealed")).toString();
            // The second argument is the context the value was sealed with: user and field.
            // Opening needs the same text, so the line after it, with user 10012, must get
            // nothing.
            QCOMPARE(vault.unseal(sealedName, QStringLiteral("user:10001:name")).value_or(QString()), kName);
            QVERIFY(!vault.unseal(sealedName, QStringLiteral("user:10012:name")));
            // Sealing the same text twice in the same context gives different results. Sealed
            // columns therefore cannot be compared to find equal names or numbers.
            QVERIFY(vault.seal(kName, QStringLiteral("c")) != vault.seal(kName, QStringLiteral("c")));
        }

        const QString keyPath = QDir(data.path()).filePath(QStringLiteral("real-name.key"));
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &info), 0);
        // The mask drops the file type bits and keeps the permissions: 0600 lets only the owner
        // read and write the key.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QCOMPARE(QFileInfo(keyPath).size(), 32);

        // Neither the database nor its log holds the clear values.
        for (const QString& file : QDir(data.path()).entryList({ QStringLiteral("corvane-local.db*") })) {
            // The trailing star in the pattern also picks up files that the database keeps beside
            // itself, such as its log, where recent writes may still be.
            QFile f(QDir(data.path()).filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(kName.toUtf8()), qPrintable(file));
            QVERIFY2(!bytes.contains(kNumber.toUtf8()), qPrintable(file));
            // The first twelve digits are searched for separately to catch a number stored in
            // part. A mask cannot trigger this, since it shows only the first three and last four
            // characters.
            QVERIFY2(!bytes.contains("110105194912"), qPrintable(file));
        }

        // A restart reads the same key: the masks still open.
        ServiceHarness again(useData);
        // Comparing the whole record covers the status as well as both masks, which can be rebuilt
        // only if the second service unseals what the first one sealed.
        QCOMPARE_JSON(
            again.raw("GET", QStringLiteral("/api/v1/me/real-name"), {}, tokenOf(again, QStringLiteral("viewer")))
                .json(),
            before);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that the Q_OBJECT members are undefined and the program does not link.
QTEST_MAIN(TestServiceRealName)
#include "test_service_realname.moc"
