// Guilds end to end: who may create and join, one guild per user, the owner
// leaving, and the owner's edits. The seed has one guild, owned by 苏苏爱唱歌
// (susu) with 大厨老周 (laozhou) as member.
#include "app_fixture.h"
#include "service_harness.h"
#include "store.h"

#include <QTest>

namespace {
// The result is a QString so that it compares directly with the message column of the data tables.
// A reply without a message gives an empty string.
QString messageOf(const ServiceHarness::Raw& reply)
{
    return QString::fromStdString(reply.json().value("message", std::string()));
}
// Going through Json takes care of quoting and encoding, so names with any characters arrive
// intact as UTF-8.
QByteArray nameBody(const QString& name)
{
    return QByteArray::fromStdString(Json { { "name", name.toStdString() } }.dump());
}
} // namespace

// The tests count from the seed: guild 1 with two members, and host, ajie and aze in no guild.
// Because init() runs before each function and each data row, one row's changes do not shift the
// next row's counts.
class TestServiceGuilds : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Join and leave carry no data, so the default body is an empty JSON object.
    ServiceHarness::Raw post(const QString& path, const QByteArray& token, const QByteArray& body = "{}")
    {
        return h->raw("POST", path, body, token);
    }
    // The reply is null for a user without a guild, which lets the same call serve as a membership
    // check and as a snapshot to compare later.
    Json mine(const QByteArray& token)
    {
        return h->raw("GET", QStringLiteral("/api/v1/guilds/mine"), {}, token).json();
    }

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    // One guild is followed from creation through joins and the list to an edit, and later steps
    // depend on the counts the earlier ones produce.
    void aHostCreatesAGuildAndOthersJoin()
    {
        const QByteArray host = h->tokenOf(QStringLiteral("host"));
        QVERIFY(mine(host).is_null());
        const auto created = post(QStringLiteral("/api/v1/guilds"), host, nameBody(QStringLiteral("  晚风电台  ")));
        QCOMPARE(created.status, 201);
        const Json guild = created.json();
        QCOMPARE(guild.at("name").get<std::string>(), std::string("晚风电台"));
        QCOMPARE(guild.at("ownerId").get<std::string>(), std::string("10002"));
        QCOMPARE(guild.at("ownerName").get<std::string>(), std::string("晚风电台·林溪"));
        // The creator is a member from the start, so the count begins at 1, not 0.
        QCOMPARE(guild.at("memberCount").get<int>(), 1);
        QCOMPARE(guild.at("status").get<std::string>(), std::string("active"));
        QVERIFY(guild.at("id").is_string());
        // Creating and reading must describe the guild identically, so the whole objects are
        // compared.
        QCOMPARE_JSON(mine(host), guild);

        const QString joinPath
            = QStringLiteral("/api/v1/guilds/%1/join").arg(QString::fromStdString(guild.at("id").get<std::string>()));
        QCOMPARE(post(joinPath, h->tokenOf(QStringLiteral("ajie"))).status, 200);
        QCOMPARE(post(joinPath, h->tokenOf(QStringLiteral("aze"))).status, 200);
        // The owner plus ajie and aze make three. That puts the new guild ahead of the seeded one
        // with two, so the order checked next is not a tie.
        QCOMPARE(mine(host).at("memberCount").get<int>(), 3);

        // The list puts the guild with most members first.
        const Json list = h->raw("GET", QStringLiteral("/api/v1/guilds"), {}, host).json();
        QCOMPARE(list.size(), std::size_t(2));
        QCOMPARE_JSON(list[0].at("id"), guild.at("id"));
        QCOMPARE(list[1].at("name").get<std::string>(), std::string("星河音乐公会"));

        // The owner edits the description; nobody else may.
        const QString editPath
            = QStringLiteral("/api/v1/guilds/%1").arg(QString::fromStdString(guild.at("id").get<std::string>()));
        const auto edited = h->raw("PATCH", editPath, R"({"description":" 每晚十点见 "})", host);
        QCOMPARE(edited.status, 200);
        QCOMPARE(edited.json().at("description").get<std::string>(), std::string("每晚十点见"));
        // ajie joined above, so this refusal shows that membership is not enough to edit.
        const auto refused = h->raw("PATCH", editPath, R"({"description":"我的了"})", h->tokenOf("ajie"));
        QCOMPARE(refused.status, 403);
        QCOMPARE(messageOf(refused), QStringLiteral("只有会长可以修改公会资料"));
        // Reading the guild again shows that the refused edit stored nothing.
        QCOMPARE(mine(host).at("description").get<std::string>(), std::string("每晚十点见"));
    }

    // Each row breaks one rule and keeps the others, so the message tells which check refused. The
    // viewer's name is valid and unused, for instance, leaving the role as the reason.
    void refusedCreations_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("a viewer") << "viewer"
                                  << "看客联盟" << 403 << "只有主播可以创建公会";
        // With its blanks this name has three characters and would pass the lower limit of two.
        // Trimmed it has one, so the row shows that counting happens after trimming.
        QTest::newRow("one character") << "host"
                                       << " 风 " << 400 << "公会名称需为 2-20 个字符";
        QTest::newRow("21 characters") << "host" << QString(21, QChar(0x98CE)) << 400 << "公会名称需为 2-20 个字符";
        QTest::newRow("a taken name") << "host"
                                      << "星河音乐公会" << 409 << "公会名称已被使用";
        // One row has a plain member and the next an owner: both count as being in a guild, and
        // both get the same answer.
        QTest::newRow("already in a guild") << "laozhou"
                                            << "老周的厨房" << 409 << "你已加入公会，请先退出当前公会";
        QTest::newRow("already owning one") << "susu"
                                            << "第二个公会" << 409 << "你已加入公会，请先退出当前公会";
    }

    void refusedCreations()
    {
        QFETCH(QString, account);
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QByteArray token = h->tokenOf(account);
        // For viewer and host this is null, for laozhou and susu it is their guild. The comparison
        // after the request covers both cases.
        const Json before = mine(token);
        const auto reply = post(QStringLiteral("/api/v1/guilds"), token, nameBody(name));
        QCOMPARE(reply.status, status);
        QCOMPARE(messageOf(reply), message);
        QCOMPARE_JSON(mine(token), before);
        // The seeded guild must remain the single entry. This would catch a guild that was stored
        // although its creator was never made a member, which mine() alone would miss.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/guilds"), {}, token).json().size(), std::size_t(1));
    }

    void namesCountCharactersNotUnits()
    {
        // Twenty characters outside the basic plane are forty UTF-16 units.
        QString name;
        for (int i = 0; i < 20; ++i)
            name += QString::fromUcs4(U"\U0001F31F", 1);
        // A limit on QString::size() would see 40 and refuse the name; counted as characters it is
        // exactly the maximum of 20. The caller also shows that an administrator may create a
        // guild.
        QCOMPARE(post(QStringLiteral("/api/v1/guilds"), h->tokenOf("admin"), nameBody(name)).status, 201);
    }

    void refusedJoins_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("guildId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("a viewer") << "viewer"
                                  << "1" << 403 << "只有主播可以加入公会";
        QTest::newRow("unknown guild") << "host"
                                       << "4242" << 404 << "公会不存在";
        // An id that is not a number is treated like an unknown guild, with 404 and not 400.
        QTest::newRow("not an id") << "host"
                                   << "abc" << 404 << "公会不存在";
        // Joining is not repeatable: a member who asks again for the same guild gets a conflict,
        // not a quiet success.
        QTest::newRow("the same guild again") << "laozhou"
                                              << "1" << 409 << "你已加入公会，请先退出当前公会";
    }

    void refusedJoins()
    {
        QFETCH(QString, account);
        QFETCH(QString, guildId);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto reply = post(QStringLiteral("/api/v1/guilds/%1/join").arg(guildId), h->tokenOf(account));
        QCOMPARE(reply.status, status);
        QCOMPARE(messageOf(reply), message);
        // The count is read through susu, who is in the seeded guild, and must still be the seed's
        // two after any refused join.
        QCOMPARE(mine(h->tokenOf("susu")).at("memberCount").get<int>(), 2);
    }

    void oneGuildPerUserHoldsInTheDatabaseToo()
    {
        // Even a write that skips the service's own check cannot put a user
        // into a second guild.
        localsvc::Database& db = h->service().store().db();
        // The second guild has to exist first. Otherwise the insert below could fail because guild
        // 7 is missing, and the test would say nothing about the rule of one guild per user.
        db.exec(QStringLiteral("INSERT INTO guilds(id, name, owner_id, created_at) VALUES(7, '另一个', 10004, 'now')"));
        QVERIFY_THROWS_EXCEPTION(localsvc::DatabaseError,
            db.exec(QStringLiteral("INSERT INTO guild_members(user_id, guild_id, joined_at) VALUES(10006, 7, 'now')")));
    }

    // The order of the steps matters: the owner is refused while laozhou is in, laozhou leaves,
    // and then the same request by the owner succeeds.
    void leaving()
    {
        const QByteArray owner = h->tokenOf(QStringLiteral("susu"));
        const QByteArray member = h->tokenOf(QStringLiteral("laozhou"));
        const auto notIn = post(QStringLiteral("/api/v1/guilds/leave"), h->tokenOf("host"));
        QCOMPARE(notIn.status, 400);
        QCOMPARE(messageOf(notIn), QStringLiteral("你还没有加入公会"));

        // The owner stays while others are in.
        const auto ownerRefused = post(QStringLiteral("/api/v1/guilds/leave"), owner);
        QCOMPARE(ownerRefused.status, 409);
        QCOMPARE(messageOf(ownerRefused), QStringLiteral("公会还有其他成员，会长暂不能退出"));

        QCOMPARE(post(QStringLiteral("/api/v1/guilds/leave"), member).status, 200);
        QVERIFY(mine(member).is_null());
        // The guild outlives its member's departure, and the count goes from 2 to 1.
        QCOMPARE(mine(owner).at("memberCount").get<int>(), 1);

        // Alone, the owner leaving dissolves the guild; the name is free again.
        const auto dissolved = post(QStringLiteral("/api/v1/guilds/leave"), owner);
        QCOMPARE(dissolved.status, 200);
        QCOMPARE_JSON(dissolved.json().at("dissolved"), true);
        QVERIFY(mine(owner).is_null());
        QVERIFY(h->raw("GET", QStringLiteral("/api/v1/guilds"), {}, owner).json().empty());
        // The former member creates a guild under the old name. This succeeds only if the name was
        // released and the member's own membership is gone.
        QCOMPARE(post(QStringLiteral("/api/v1/guilds"), member, nameBody(QStringLiteral("星河音乐公会"))).status, 201);
    }
};

QTEST_MAIN(TestServiceGuilds)
#include "test_service_guilds.moc"
