// Gifting compliance end to end: the published texts, the user's limits
// and reminder, minor protection and rank visibility, and how sending
// gifts obeys them.
#include "app_fixture.h"
#include "service_harness.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Changes a user's gifting settings through the HTTP API and then sends gifts to see whether the
// service obeys them. Amounts come in two units: limits and prechecks are in cents, balances and
// rankings in star coins, at 10 cents a coin, so gift g04 at 52 coins costs 520 cents. Refusals go
// through expectRefused, which compares the balance and the room 1002 history before and after.
// The last two cases run their own services on one data folder, one after the other, to check what
// is kept and upgraded.
const QString kLimits = QStringLiteral("/api/v1/compliance/reward-limits");
const QString kProtection = QStringLiteral("/api/v1/compliance/minor-protection");
const QString kVisibility = QStringLiteral("/api/v1/me/rank-visibility");

// Body of a send request. The defaults matter: room 1002 is the room giftLines() reads, and ack
// false means the sender has not confirmed the reminder.
Json gift(const char* giftId, int count, bool ack = false, const char* room = "1002")
{
    return Json { { "roomId", room }, { "giftId", giftId }, { "count", count }, { "remindAck", ack } };
}

// Asks the service for the balance each time, so the result reflects what was really charged and
// not a value held by the client.
qint64 coinsOf(ApiClient& client)
{
    return await(client.get(QStringLiteral("/api/v1/users/me"))).at("starCoinBalance").get<qint64>();
}

// Counts the messages of room 1002, whatever their type, through a throwaway client that is not
// signed in. The request is limited to 200, so the history has to stay shorter than that for a new
// line to change the count.
qint64 giftLines()
{
    return qint64(
        await(ApiClient().get(QStringLiteral("/api/v1/rooms/1002/messages"), Json { { "limit", 200 } }, false)).size());
}

// The entry of a ranking that carries this many star coins.
Json entryWithCoins(const Json& rank, int coins)
{
    // Searches by amount because a private user's entry has no id or name to look for. The amount
    // therefore has to be unique in the ranking; with duplicates the first one wins.
    for (const Json& r : rank)
        if (r.at("starCoins").get<int>() == coins)
            return r;
    // JSON null when nothing matches, which is why a caller checks is_object() before reading
    // fields.
    return nullptr;
}
} // namespace

// Two cases count down from the same starting balance of 8800 coins, and others expect untouched
// default settings, so the cases depend on starting from fresh seeded data and not on each other's
// order.
class TestServiceCompliance : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Sends and expects a refusal that charges nothing and announces nothing.
    void expectRefused(ApiClient& client, const Json& body, const QString& message)
    {
        // Both values are taken before the attempt and compared after it. The body should target
        // room 1002, since an announcement in another room would not show in giftLines(). A failed
        // check returns from this helper only, so the calling test goes on although it is already
        // marked as failed.
        const qint64 coins = coinsOf(client);
        const qint64 lines = giftLines();
        QCOMPARE(apiError(client.post(QStringLiteral("/api/v1/gifts/send"), body)), message);
        QCOMPARE(coinsOf(client), coins);
        QCOMPARE(giftLines(), lines);
    }

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void publishesRulesNegativeListAndNotices()
    {
        ApiClient anonymous;
        const Json rules
            = await(anonymous.get(QStringLiteral("/api/v1/compliance/reward-rules"), Json::object(), false));
        // Passing the key as the message makes a failure name the field that is missing or empty.
        for (const char* key : { "title", "version", "content" })
            QVERIFY2(rules.at(key).is_string() && !rules.at(key).get<std::string>().empty(), key);
        QVERIFY(rules.at("rules").size() >= 3);
        for (const Json& rule : rules.at("rules"))
            QVERIFY(rule.is_string());
        const Json negative
            = await(anonymous.get(QStringLiteral("/api/v1/compliance/negative-list"), Json::object(), false));
        QVERIFY(negative.at("items").size() >= 3);
        const Json notices = await(anonymous.get(QStringLiteral("/api/v1/compliance/notices"), Json::object(), false));
        QVERIFY(notices.size() > 5);
        for (const Json& notice : notices)
            QVERIFY(notice.at("title").is_string() && notice.at("content").is_string());
    }

    void personalSettingsNeedASignedInUser()
    {
        // The raw request carries no token; 401 shows that the refusal comes before any settings
        // are returned.
        for (const QString& path : { kLimits, kProtection, kVisibility })
            QCOMPARE(h->raw("GET", path).status, 401);
    }

    void limitsChangeOnlyWhenConfirmed()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // The defaults of a seeded user: null means no limit, and the reminder is on from 50000
        // cents, which is ¥500.00. The parentheses around the braces keep the commas inside one
        // macro argument.
        QCOMPARE_JSON(await(viewer.get(kLimits)),
            Json({ { "singleMaxCents", nullptr }, { "dailyMaxCents", nullptr }, { "remindEnabled", true },
                { "remindThresholdCents", 50000 }, { "todayCents", 0 } }));

        // Without confirm the whole request is refused, and the read after it shows that the new
        // limit was not stored.
        QCOMPARE(apiError(viewer.post(kLimits, Json { { "singleMaxCents", 1000 }, { "dailyMaxCents", nullptr } })),
            QStringLiteral("修改打赏限额需要二次确认"));
        QCOMPARE_JSON(await(viewer.get(kLimits)).at("singleMaxCents"), nullptr);

        await(viewer.post(kLimits,
            Json { { "singleMaxCents", 1000 }, { "dailyMaxCents", 5000 }, { "remindEnabled", true },
                { "confirm", true } }));
        // The reminder switch alone changes only the reminder.
        await(viewer.post(kLimits, Json { { "remindEnabled", false }, { "confirm", true } }));
        // Fields left out of a request keep their value: both limits survive the request that only
        // turned the reminder off.
        Json limits = await(viewer.get(kLimits));
        QCOMPARE(limits.at("singleMaxCents").get<int>(), 1000);
        QCOMPARE(limits.at("dailyMaxCents").get<int>(), 5000);
        QCOMPARE_JSON(limits.at("remindEnabled"), false);
        // Sending the same limits again is no change and needs no confirmation.
        await(viewer.post(kLimits, Json { { "singleMaxCents", 1000 }, { "remindEnabled", true } }));

        // Null lifts a limit.
        await(viewer.post(kLimits, Json { { "singleMaxCents", nullptr }, { "confirm", true } }));
        limits = await(viewer.get(kLimits));
        QCOMPARE_JSON(limits.at("singleMaxCents"), nullptr);
        QCOMPARE(limits.at("dailyMaxCents").get<int>(), 5000);
        // True because the request that repeated the limit without confirm also turned the
        // reminder back on. Lifting the single limit afterwards touched neither this flag nor the
        // daily limit.
        QCOMPARE_JSON(limits.at("remindEnabled"), true);
        // Another user's limits are their own.
        ApiClient other = h->signIn(QStringLiteral("feng"));
        QCOMPARE_JSON(await(other.get(kLimits)).at("dailyMaxCents"), nullptr);
    }

    void refusesLimitsThatAreNotWholeCents_data()
    {
        // Each row is a JSON body sent as written, and the message the service must answer with.
        // Rows include confirm, so the refusal can only be about the value itself.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        const QString single = QStringLiteral("单次打赏上限需为不小于 0 的整数（单位：分），留空表示不限");
        QTest::newRow("negative") << R"({"singleMaxCents":-1,"confirm":true})" << single;
        QTest::newRow("fraction") << R"({"singleMaxCents":20.5,"confirm":true})" << single;
        QTest::newRow("text") << R"({"singleMaxCents":"1000","confirm":true})" << single;
        // A JSON true must not be taken for the number 1.
        QTest::newRow("flag") << R"({"singleMaxCents":true,"confirm":true})" << single;
        QTest::newRow("negative daily") << R"({"dailyMaxCents":-500,"confirm":true})"
                                        << "单日打赏上限需为不小于 0 的整数（单位：分），留空表示不限";
        QTest::newRow("reminder not a flag") << R"({"remindEnabled":"yes","confirm":true})"
                                             << "参数 remindEnabled 格式不正确";
    }

    void refusesLimitsThatAreNotWholeCents()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // Taken before the bad request so the last line can show that nothing was changed,
        // including fields the body did not name.
        const Json before = await(viewer.get(kLimits));
        // raw() sends the body unchanged and exposes the HTTP status, so the token has to be
        // passed by hand.
        const auto reply = h->raw("POST", kLimits, body.toUtf8(), viewer.accessTokenOrEmpty().toLatin1());
        QCOMPARE(reply.status, 400);
        // The empty default turns a reply without a message into a failed comparison instead of an
        // exception.
        QCOMPARE(qs(reply.json().value("message", std::string())), message);
        QCOMPARE_JSON(await(viewer.get(kLimits)), before);
    }

    void aGiftOverTheSingleLimitIsRefusedAndNotCharged()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // 1000 cents is the ¥10.00 quoted in the message below.
        await(viewer.post(kLimits, Json { { "singleMaxCents", 1000 }, { "confirm", true } }));
        const QString message = QStringLiteral("超出单次打赏上限（¥10.00）");

        // The precheck refuses it already, with the same words.
        QCOMPARE(
            apiError(viewer.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", 1040 } })), message);
        // Two g04 gifts cost 2 x 520 = 1040 cents, the same amount the precheck was asked about,
        // so both paths must give the same answer.
        expectRefused(viewer, gift("g04", 2), message);
        // Exactly the limit is allowed.
        const Json precheck
            = await(viewer.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", 1000 } }));
        QCOMPARE(precheck.at("compliance").at("singleMaxCents").get<int>(), 1000);
        // Ten g01 gifts at 100 cents make exactly 1000 cents, or 100 coins, which leaves 8700.
        await(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g01", 10)));
        QCOMPARE(coinsOf(viewer), 8800 - 100);
    }

    void theDailyLimitCountsTodaysGifts()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // The seeded gifts of earlier days do not count against today.
        await(viewer.post(kLimits, Json { { "dailyMaxCents", 2000 }, { "confirm", true } }));
        // One g05 costs 188 coins, so 1880 of the 2000 cents are used and 120 remain.
        await(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g05", 1)));
        QCOMPARE(await(viewer.get(kLimits)).at("todayCents").get<int>(), 1880);

        const QString message = QStringLiteral("超出单日打赏上限（¥20.00），今日已打赏 ¥18.80");
        // 1880 + 200 = 2080 cents is over the limit. The message gives the total already spent,
        // not the total with the refused gift.
        QCOMPARE(
            apiError(viewer.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", 200 } })), message);
        expectRefused(viewer, gift("g01", 2), message);
        // Up to the limit still goes, in another room too.
        await(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g01", 1, false, "1003")));
        // The gift in room 1003 brought the day to 1980 cents, so the limit is per user and not
        // per room. Another 100 would make 2080; the ¥19.80 in the message also shows that the
        // refused gifts were not added.
        expectRefused(viewer, gift("g01", 1), QStringLiteral("超出单日打赏上限（¥20.00），今日已打赏 ¥19.80"));
        // Only the two accepted gifts are charged: 188 + 10 coins, which leaves 8602.
        QCOMPARE(coinsOf(viewer), 8800 - 188 - 10);
    }

    void minorProtectionFollowsTheDeclaredAge_data()
    {
        // Each row declares an age band and two proofs, then gives the status to expect and the
        // outcome of two gifts. The ¥1 and ¥52 gifts lie on either side of the ¥50.00 cap for
        // restricted users, so together they tell verified, restricted and blocked apart.
        QTest::addColumn<QString>("band");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("smallGift"); // refusal of a ¥1 gift; empty: it goes
        QTest::addColumn<QString>("largeGift"); // the same for a ¥52 gift

        QTest::newRow("adult") << "adult" << false << false << "verified"
                               << ""
                               << "";
        // Proof of income alone lifts a teen to the same standing as an adult, without a
        // guardian's consent and without the cap.
        QTest::newRow("teen with own income") << "teen" << false << true << "verified"
                                              << ""
                                              << "";
        QTest::newRow("teen with consent") << "teen" << true << false << "restricted"
                                           << ""
                                           << "未成年人单次打赏不能超过 ¥50.00";
        QTest::newRow("teen with neither") << "teen" << false << false << "blocked"
                                           << "16-18 岁用户需监护人同意或收入证明后才能打赏"
                                           << "16-18 岁用户需监护人同意或收入证明后才能打赏";
        QTest::newRow("minor with consent") << "minor" << true << false << "restricted"
                                            << ""
                                            << "未成年人单次打赏不能超过 ¥50.00";
        QTest::newRow("minor without consent") << "minor" << false << false << "blocked"
                                               << "8-16 岁用户需监护人同意后才能打赏"
                                               << "8-16 岁用户需监护人同意后才能打赏";
        // Both proofs are set on purpose: for this band they must not change the result.
        QTest::newRow("child, whatever is declared") << "child" << true << true << "blocked"
                                                     << "依据未成年人保护规定，8 岁以下禁止打赏"
                                                     << "依据未成年人保护规定，8 岁以下禁止打赏";
    }

    void minorProtectionFollowsTheDeclaredAge()
    {
        QFETCH(QString, band);
        QFETCH(bool, consent);
        QFETCH(bool, income);
        QFETCH(QString, status);
        QFETCH(QString, smallGift);
        QFETCH(QString, largeGift);
        // The host has given nothing today, so no daily cap is near.
        ApiClient user = h->signIn(QStringLiteral("host"));
        // The service works out the status from the three declared values; the request does not
        // send one.
        const Json reply = await(user.post(kProtection,
            Json { { "ageBand", ss(band) }, { "guardianConsent", consent }, { "incomeVerified", income } }));
        QCOMPARE(qs(reply.at("verificationStatus").get<std::string>()), status);
        // Read back separately, so the status is checked as stored and not just as echoed in the
        // reply.
        const Json stored = await(user.get(kProtection));
        QCOMPARE(qs(stored.at("ageBand").get<std::string>()), band);
        QCOMPARE(qs(stored.at("verificationStatus").get<std::string>()), status);

        // An empty column means the gift must go through. Neither gift needs remindAck, as 100 and
        // 5200 cents are well below the default reminder threshold of 50000.
        if (smallGift.isEmpty())
            await(user.post(QStringLiteral("/api/v1/gifts/send"), gift("g01", 1)));
        else
            expectRefused(user, gift("g01", 1), smallGift);
        if (largeGift.isEmpty())
            await(user.post(QStringLiteral("/api/v1/gifts/send"), gift("g06", 1)));
        else
            expectRefused(user, gift("g06", 1), largeGift);
    }

    void minorProtectionStartsUndeclared()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        const Json initial = await(viewer.get(kProtection));
        QCOMPARE(initial.at("ageBand").get<std::string>(), std::string("unknown"));
        QCOMPARE(initial.at("verificationStatus").get<std::string>(), std::string("pending"));
        // An unknown age band is refused, and the stored declaration stays as it was.
        QCOMPARE(apiError(viewer.post(kProtection, Json { { "ageBand", "elder" } })), QStringLiteral("请选择年龄段"));
        QCOMPARE_JSON(await(viewer.get(kProtection)), initial);
    }

    void theReminderSettingsDecideTheConfirmation()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // A lower threshold asks sooner.
        await(viewer.post(kLimits, Json { { "remindThresholdCents", 1000 } }));
        // 1880 cents is above the new threshold of 1000 but far below the default 50000, so a true
        // answer proves that the new value took effect, although it was sent without confirm.
        QCOMPARE_JSON(await(viewer.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", 1880 } }))
                          .at("needConfirm"),
            true);
        // The gift goes out with remindAck false, so the service itself holds it back and does not
        // rely on the client having asked. Only the start of the text is compared because the
        // message goes on after it.
        QVERIFY(apiError(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g05", 1)))
                    .startsWith(QStringLiteral("本次打赏金额已达提醒阈值（¥10.00）")));
        // With the reminder off nothing asks.
        await(viewer.post(kLimits, Json { { "remindEnabled", false }, { "confirm", true } }));
        // 52000 cents is over the default threshold as well as the lowered one, so the switch
        // alone explains the answer.
        QCOMPARE_JSON(await(viewer.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", 52000 } }))
                          .at("needConfirm"),
            false);
        // The same unconfirmed gift that was refused above now goes through.
        const Json sent = await(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g05", 1)));
        QCOMPARE_JSON(sent.at("compliance").at("remind"), false);
    }

    void aPrivateUserIsAnonymousInEveryRanking()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        QCOMPARE_JSON(await(viewer.get(kVisibility)), Json({ { "rankPublic", true } }));
        // 77 roses: an amount no one else has in room 1002.
        await(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g04", 77)));
        // 52 x 77 = 4004 coins. That is 40040 cents, still under the 50000 reminder threshold, so
        // the gift needs no acknowledgement.
        const int coins = 52 * 77;

        // Hidden after the gift was sent, so the setting has to apply to contributions already in
        // the rankings.
        await(viewer.put(kVisibility, Json { { "rankPublic", false } }));
        QCOMPARE_JSON(await(viewer.get(kVisibility)), Json({ { "rankPublic", false } }));
        ApiClient anonymous;
        const Json room = await(anonymous.get(QStringLiteral("/api/v1/rooms/1002/rank"), Json::object(), false));
        const Json global = await(anonymous.get(QStringLiteral("/api/v1/ranks/global"), Json::object(), false));
        // In the global ranking the seeded gifts of earlier shows add 532.
        for (const auto& [rank, total] : { std::pair { room, coins }, std::pair { global, coins + 532 } }) {
            // The private user keeps a place and an amount, 4004 in the room and 4536 in the
            // global ranking; just the identity is removed.
            const Json entry = entryWithCoins(rank, total);
            QVERIFY(entry.is_object());
            QVERIFY(entry.at("rank").get<int>() >= 1);
            // A hidden field may be absent or null; either is accepted.
            for (const char* hidden : { "userId", "nickname", "avatarUrl" })
                QVERIFY2(!entry.contains(hidden) || entry.at(hidden).is_null(), hidden);
            // Searches the text of the whole ranking, so the id or name would also be found in a
            // field not listed above or in another entry. dump() writes UTF-8 without escaping by
            // default, which lets the nickname match.
            const std::string dump = rank.dump();
            QVERIFY(dump.find("10001") == std::string::npos);
            QVERIFY(dump.find("小鹿爱看播") == std::string::npos);
        }

        await(viewer.put(kVisibility, Json { { "rankPublic", true } }));
        // Making the user public again brings the identity back to the same entry, so hiding did
        // not erase it.
        const Json shown = entryWithCoins(
            await(anonymous.get(QStringLiteral("/api/v1/rooms/1002/rank"), Json::object(), false)), coins);
        QCOMPARE(shown.at("nickname").get<std::string>(), std::string("小鹿爱看播"));
        QCOMPARE(shown.at("userId").get<std::string>(), std::string("10001"));
        // An empty body is an error and is not read as either choice.
        QCOMPARE(apiError(viewer.put(kVisibility, Json::object())), QStringLiteral("请选择是否在贡献榜公开展示"));
    }

    void settingsSurviveARestart()
    {
        // This case runs its own services, so the one prepared by init() is dropped first.
        h.reset();
        // Declared before the harnesses and so destroyed after them; QTemporaryDir deletes the
        // folder when it goes out of scope.
        QTemporaryDir data;
        const auto sameFolder = [&](localsvc::ServiceConfig& config) { config.dataDir = data.path(); };
        {
            // The inner block ends this service before the second one opens the same folder.
            ServiceHarness first(sameFolder);
            ApiClient viewer = first.signIn(QStringLiteral("viewer"));
            await(viewer.post(kLimits,
                Json { { "singleMaxCents", 1000 }, { "dailyMaxCents", 3000 }, { "remindEnabled", false },
                    { "confirm", true } }));
            await(viewer.post(kProtection, Json { { "ageBand", "minor" }, { "guardianConsent", true } }));
            await(viewer.put(kVisibility, Json { { "rankPublic", false } }));
            await(viewer.patch(QStringLiteral("/api/v1/users/me"), Json { { "nickname", "改过名的小鹿" } }));
        }
        // Anything read from here on can only come from the data folder, since the first service
        // is gone.
        ServiceHarness second(sameFolder);
        ApiClient viewer = second.signIn(QStringLiteral("viewer"));
        const Json limits = await(viewer.get(kLimits));
        QCOMPARE(limits.at("singleMaxCents").get<int>(), 1000);
        QCOMPARE(limits.at("dailyMaxCents").get<int>(), 3000);
        QCOMPARE_JSON(limits.at("remindEnabled"), false);
        // The status of a minor with consent, so both the declaration and its outcome were kept.
        QCOMPARE(await(viewer.get(kProtection)).at("verificationStatus").get<std::string>(), std::string("restricted"));
        QCOMPARE_JSON(await(viewer.get(kVisibility)).at("rankPublic"), false);
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/users/me"))).at("nickname").get<std::string>(),
            std::string("改过名的小鹿"));
    }

    void aDataFolderFromBeforeTheSettingsIsUpgraded()
    {
        h.reset();
        QTemporaryDir data;
        const auto sameFolder = [&](localsvc::ServiceConfig& config) { config.dataDir = data.path(); };
        {
            // Take the folder back to how the first release left it.
            ServiceHarness old(sameFolder);
            // Reaches into the running service's own database to remove the index and columns by
            // hand.
            localsvc::Database& db = old.service().store().db();
            db.exec(QStringLiteral("DROP INDEX gift_records_sender"));
            // The names are put into the statement as text because SQL cannot bind a column name
            // as a parameter.
            for (const char* column : { "single_max_cents", "daily_max_cents", "remind_enabled", "age_band",
                     "guardian_consent", "income_verified", "verification_status" })
                db.exec(QStringLiteral("ALTER TABLE users DROP COLUMN %1").arg(QLatin1String(column)));
            // The recorded version has to go back together with the columns, so that the folder
            // describes itself as the old layout when it is opened again.
            db.setMeta(QStringLiteral("schema_version"), QStringLiteral("1"));
        }
        ServiceHarness upgraded(sameFolder);
        ApiClient viewer = upgraded.signIn(QStringLiteral("viewer"));
        // A user who existed before the upgrade gets the same defaults as a fresh one: reminder on
        // and age band unknown.
        QCOMPARE_JSON(await(viewer.get(kLimits)).at("remindEnabled"), true);
        QCOMPARE(await(viewer.get(kProtection)).at("ageBand").get<std::string>(), std::string("unknown"));
        await(viewer.post(kLimits, Json { { "singleMaxCents", 500 }, { "confirm", true } }));
        // One g04 costs 520 cents against a limit of 500, so the restored columns are not just
        // readable but also enforced.
        QCOMPARE(apiError(viewer.post(QStringLiteral("/api/v1/gifts/send"), gift("g04", 1))),
            QStringLiteral("超出单次打赏上限（¥5.00）"));
    }
};

QTEST_MAIN(TestServiceCompliance)
#include "test_service_compliance.moc"
