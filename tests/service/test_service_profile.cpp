// Profiles end to end: the public card, editing one's own, the avatars on
// offer and the global ranking.
#include "app_fixture.h"
#include "service_harness.h"

#include <QTest>

namespace {
// Counts in whole pieces, not in UTF-16 units: 20 times a bear emoji gives 20 characters but a
// QString of size 40.
QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Takes any JSON value, not just objects, so a table row can expect a bare string or null as the
// stored value.
Json parsed(const QString& text)
{
    return Json::parse(text.toStdString());
}
} // namespace

// The tests share one harness, which is prepared before each of them. They rely on seeded figures,
// such as the viewer's 532 coins, so a test that changes data must not leak into the next.
class TestServiceProfile : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

private slots:
    // Qt Test calls this before every test function and also before every data row, so each row of
    // the profile table gets its own preparation.
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void publicProfileShowsNothingPrivate()
    {
        ApiClient anonymous;
        const Json card = await(anonymous.get(QStringLiteral("/api/v1/users/10001"), Json::object(), false));
        // The complete key list is compared, so any field added to the public card fails here
        // until someone decides it may be public. Order counts too, and the list is not
        // alphabetical, so Json has to keep the order in which the service wrote the fields.
        QStringList keys;
        for (const auto& item : card.items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(
            keys, QStringList({ "id", "nickname", "avatarUrl", "bio", "role", "followerCount", "followingCount" }));
        QCOMPARE(card.at("nickname").get<std::string>(), std::string("小鹿爱看播"));
        QCOMPARE(card.at("followingCount").get<int>(), 4);
        QCOMPARE(card.at("followerCount").get<int>(), 3);

        // A number nobody has and an id that is no number at all get the same status and message.
        for (const QString& path : { QStringLiteral("/api/v1/users/424242"), QStringLiteral("/api/v1/users/abc") }) {
            const auto reply = h->raw("GET", path);
            QCOMPARE(reply.status, 404);
            QCOMPARE(qs(reply.json().value("message", std::string())), QStringLiteral("用户不存在"));
        }
        // "me" is still the signed-in user's own record, not a public card.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/users/me")).status, 401);
    }

    void offersAvatarsItServesItself()
    {
        ApiClient api;
        const Json avatars = await(api.get(QStringLiteral("/api/v1/avatars"), Json::object(), false)).at("avatars");
        QCOMPARE(avatars.size(), std::size_t(12));
        // Each offered address is fetched from the service under test without an access token, so
        // a listed picture that is missing or has another type fails.
        for (const Json& avatar : avatars) {
            const auto picture = h->raw("GET", qs(avatar.at("url").get<std::string>()), {}, {}, {});
            QCOMPARE(picture.status, 200);
            QCOMPARE(picture.contentType, QByteArray("image/png"));
        }
    }

    void globalRankOrdersGiversByCoins()
    {
        ApiClient api;
        const Json rank = await(api.get(QStringLiteral("/api/v1/ranks/global"), Json::object(), false));
        QVERIFY(rank.size() >= 5);
        QCOMPARE(rank[0].at("userId").get<std::string>(), std::string("10010"));
        // Ranks count from 1 without gaps: entry 0 has rank 1, entry 1 has rank 2. Equal totals
        // may stand next to each other, as the comparison below allows them.
        for (std::size_t i = 0; i < rank.size(); ++i) {
            QCOMPARE(rank[i].at("rank").get<std::size_t>(), i + 1);
            if (i > 0)
                QVERIFY(rank[i].at("starCoins").get<int>() <= rank[i - 1].at("starCoins").get<int>());
        }
        // Gifts of earlier shows count too, and a new gift adds up at once.
        const auto coinsOfViewer = [&] {
            for (const Json& r : await(api.get(QStringLiteral("/api/v1/ranks/global"), Json::object(), false)))
                if (r.value("userId", std::string()) == "10001")
                    return r.at("starCoins").get<int>();
            return -1;
        };
        QCOMPARE(coinsOfViewer(), 532);
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // Five gifts at 20 coins each add 100, so the total must go from 532 to 632.
        await(viewer.post(QStringLiteral("/api/v1/gifts/send"),
            Json { { "roomId", "1003" }, { "giftId", "g07" }, { "count", 5 }, { "remindAck", false } }));
        QCOMPARE(coinsOfViewer(), 532 + 100);
    }

    void editsTheProfileByTheRules_data()
    {
        // Each row is a request body with its outcome. An empty message means the edit is accepted
        // and the field named by key must then hold the stored value. Refused rows leave both of
        // these empty.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // JSON of the stored value

        QTest::newRow("nickname trimmed") << R"({"nickname":"  晚安小熊  "})"
                                          << ""
                                          << "nickname"
                                          << R"("晚安小熊")";
        // Exactly at the limit and accepted; the row with 21 characters is the first length
        // refused.
        QTest::newRow("nickname of 20 characters")
            << QStringLiteral(R"({"nickname":"%1"})").arg(repeated(QStringLiteral("熊"), 20)) << ""
            << "nickname" << QStringLiteral(R"("%1")").arg(repeated(QStringLiteral("熊"), 20));
        // Emoji take two UTF-16 units each but are one character to a reader.
        QTest::newRow("nickname of 20 emoji")
            << QStringLiteral(R"({"nickname":"%1"})").arg(repeated(QStringLiteral("🐻"), 20)) << ""
            << "nickname" << QStringLiteral(R"("%1")").arg(repeated(QStringLiteral("🐻"), 20));
        QTest::newRow("nickname of 21 characters")
            << QStringLiteral(R"({"nickname":"%1"})").arg(repeated(QStringLiteral("熊"), 21)) << "昵称最长 20 个字符"
            << ""
            << "";
        QTest::newRow("blank nickname") << R"({"nickname":"   "})"
                                        << "昵称不能为空"
                                        << ""
                                        << "";
        // In a raw string the backslash and n reach the service as a JSON escape. The line break
        // appears only once the body is parsed there.
        QTest::newRow("nickname with a line break") << R"({"nickname":"晚安\n小熊"})"
                                                    << "昵称不能包含换行或控制字符"
                                                    << ""
                                                    << "";
        // U+202E makes the text after it display from right to left. It is a format character, not
        // a control character in the narrow sense, yet it is refused with the same message.
        QTest::newRow("nickname with a direction override") << R"({"nickname":"晚安\u202e小熊"})"
                                                            << "昵称不能包含换行或控制字符"
                                                            << ""
                                                            << "";
        // A wrong JSON type gets a message naming the parameter, unlike text that breaks a
        // nickname rule.
        QTest::newRow("nickname not text") << R"({"nickname":7})"
                                           << "参数 nickname 格式不正确"
                                           << ""
                                           << "";
        QTest::newRow("bio of 60 characters")
            << QStringLiteral(R"({"bio":"%1"})").arg(repeated(QStringLiteral("夜"), 60)) << ""
            << "bio" << QStringLiteral(R"("%1")").arg(repeated(QStringLiteral("夜"), 60));
        QTest::newRow("bio of 61 characters")
            << QStringLiteral(R"({"bio":"%1"})").arg(repeated(QStringLiteral("夜"), 61)) << "个性签名最长 60 个字符"
            << ""
            << "";
        QTest::newRow("bio with a tab") << R"({"bio":"白天\t晚上"})"
                                        << "个性签名不能包含换行或控制字符"
                                        << ""
                                        << "";
        // Unlike a blank nickname, a bio of spaces is accepted. It trims to nothing and is stored
        // as null, not as an empty string.
        QTest::newRow("empty bio clears it") << R"({"bio":"  "})"
                                             << ""
                                             << "bio"
                                             << "null";
        QTest::newRow("offered avatar") << R"({"avatarUrl":"/static/avatars/a07.png"})"
                                        << ""
                                        << "avatarUrl"
                                        << R"("/static/avatars/a07.png")";
        QTest::newRow("avatar from elsewhere") << R"({"avatarUrl":"http://example.invalid/me.png"})"
                                               << "请从提供的头像中选择"
                                               << ""
                                               << "";
        // Has the form of an offered path, but the set holds twelve pictures, so a matching
        // pattern is not enough.
        QTest::newRow("avatar past the set") << R"({"avatarUrl":"/static/avatars/a13.png"})"
                                             << "请从提供的头像中选择"
                                             << ""
                                             << "";
        // One bad field and nothing is written, the good one neither.
        QTest::newRow("good nickname, bad bio")
            << QStringLiteral(R"({"nickname":"新名字","bio":"%1"})").arg(repeated(QStringLiteral("夜"), 61))
            << "个性签名最长 60 个字符"
            << ""
            << "";
    }

    void editsTheProfileByTheRules()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // Taken before the edit, to compare with afterwards: whole for a refused edit, field by
        // field for an accepted one.
        const Json before = await(viewer.get(QStringLiteral("/api/v1/users/me")));
        if (!message.isEmpty()) {
            // Sent raw with the viewer's token, so that the status and message can be checked and
            // the body arrives exactly as the row has it.
            const auto reply = h->raw(
                "PATCH", QStringLiteral("/api/v1/users/me"), body.toUtf8(), viewer.accessTokenOrEmpty().toLatin1());
            QCOMPARE(reply.status, 400);
            QCOMPARE(qs(reply.json().value("message", std::string())), message);
            // Comparing the whole record shows that a refusal wrote nothing, including the valid
            // nickname sent along with a bio that is too long.
            QCOMPARE_JSON(await(viewer.get(QStringLiteral("/api/v1/users/me"))), before);
            return;
        }
        const Json reply = await(viewer.patch(QStringLiteral("/api/v1/users/me"), parsed(body)));
        // Both sides are JSON values, so an expected null matches only a real null and not the
        // text "null".
        QCOMPARE_JSON(reply.at(key.toStdString()), parsed(stored));
        // The reply is the user's own record, as /users/me gives it.
        QCOMPARE_JSON(reply, await(viewer.get(QStringLiteral("/api/v1/users/me"))));
        // The balance appears in one's own record but not on the public card, and editing the
        // profile leaves it as it was.
        QCOMPARE(reply.at("balanceCents").get<int>(), 20000);
        // What was not sent stays.
        for (const char* other : { "nickname", "bio", "avatarUrl" })
            if (key != QLatin1String(other))
                QCOMPARE_JSON(reply.at(other), before.at(other));
    }

    void keepsAnAvatarFromOutsideTheSetOnlyForItsOwner()
    {
        const QString own = QStringLiteral("/static/avatars/legacy-10001.png");
        // Written straight to the database, since the service refuses to set a picture outside its
        // set for someone who does not have it already.
        h->service().store().db().exec(QStringLiteral("UPDATE users SET avatar_url = ? WHERE id = 10001"), { own });
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // The edit sheet sends the current picture back with a new name.
        const Json reply = await(viewer.patch(
            QStringLiteral("/api/v1/users/me"), Json { { "nickname", "小鹿" }, { "avatarUrl", ss(own) } }));
        QCOMPARE(qs(reply.at("avatarUrl").get<std::string>()), own);
        // The same path from another user is refused: the exception belongs to whoever already has
        // the picture, not to the path.
        ApiClient other = h->signIn(QStringLiteral("feng"));
        QCOMPARE(apiError(other.patch(QStringLiteral("/api/v1/users/me"), Json { { "avatarUrl", ss(own) } })),
            QStringLiteral("请从提供的头像中选择"));
        // No token is sent, so even a valid body gets 401.
        QCOMPARE(h->raw("PATCH", QStringLiteral("/api/v1/users/me"), R"({"nickname":"x"})").status, 401);
    }

    void aNewNicknameShowsInWhatTheServiceSendsNext()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        WsPeer room;
        // The socket is opened before the rename. A nickname remembered from the moment of
        // connecting would show up as the old one in the chat message below.
        QVERIFY(room.open(h->wsUrl(viewer.accessTokenOrEmpty(), QStringLiteral("1006"))));
        await(viewer.patch(QStringLiteral("/api/v1/users/me"), Json { { "nickname", "深夜观众" } }));

        room.sendJson(Json { { "type", "chat" }, { "roomId", "1006" }, { "content", "改名啦" } });
        // The message carries the nickname twice, at the top level and inside the user object, and
        // both must be the new one.
        const Json chat = room.takeType(QStringLiteral("chat"));
        QCOMPARE(chat.at("nickname").get<std::string>(), std::string("深夜观众"));
        QCOMPARE(chat.at("user").at("nickname").get<std::string>(), std::string("深夜观众"));

        // The gift goes in over HTTP but is announced on the room's socket, so this checks another
        // path to the same name.
        await(viewer.post(QStringLiteral("/api/v1/gifts/send"),
            Json { { "roomId", "1006" }, { "giftId", "g01" }, { "count", 1 }, { "remindAck", false } }));
        QCOMPARE(room.takeType(QStringLiteral("gift")).at("user").at("nickname").get<std::string>(),
            std::string("深夜观众"));
        const Json card = await(ApiClient().get(QStringLiteral("/api/v1/users/10001"), Json::object(), false));
        QCOMPARE(card.at("nickname").get<std::string>(), std::string("深夜观众"));
        // Stays empty if the viewer is missing from the room's ranking, so the comparison below
        // fails in that case as well as for an old name.
        QString ranked;
        for (const Json& r : await(ApiClient().get(QStringLiteral("/api/v1/rooms/1006/rank"), Json::object(), false)))
            if (r.value("userId", std::string()) == "10001")
                ranked = qs(r.at("nickname").get<std::string>());
        QCOMPARE(ranked, QStringLiteral("深夜观众"));
    }
};

QTEST_MAIN(TestServiceProfile)
#include "test_service_profile.moc"
