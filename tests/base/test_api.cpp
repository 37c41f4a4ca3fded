// The REST client's wire format and failure model, against the fake service
// over real loopback HTTP.
#include "app_fixture.h"
#include "auth_api.h"
#include "config.h"

#include <QTcpServer>
#include <QTest>

// Checks ApiClient, AppConfig and the auth functions by what goes out on the wire and what comes
// back to the caller. Most tests script a reply in the AppFixture service for one method and path,
// run the coroutine to its end with await, then look at the last recorded request. A slot whose
// name ends in _data fills the table for the slot of the same name, which then runs once per row.
// The API base and the access token outlast a single call, so the order of steps inside a test
// matters.
class TestApi : public QObject {
    Q_OBJECT

    // Runs a call and returns the ApiException message, or "<no error>".
    static QString failureOf(QCoro::Task<Json>&& call)
    {
        // The await belongs inside the try because a task hands over its exception only when it is
        // awaited. An exception of another type is not turned into text and leaves this helper.
        try {
            await(std::move(call));
        } catch (const ApiException& e) {
            return e.message;
        }
        // A call that succeeds against expectation yields this text, so the comparison fails with
        // a readable value instead of an empty one.
        return QStringLiteral("<no error>");
    }

private slots:
    void addressBuilding_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("query"); // JSON object text
        QTest::addColumn<QString>("expected");
        // An empty object adds no question mark.
        QTest::newRow("no query") << "http://h:1" << "{}" << "http://h:1/api/v1/rooms";
        // Sorted keys would put limit before sort, so this row fails unless the JSON type keeps
        // insertion order.
        QTest::newRow("order kept, number in decimal")
            << "http://h:1" << R"({"sort":"hot","limit":12})" << "http://h:1/api/v1/rooms?sort=hot&limit=12";
        // A bare ampersand would start a second parameter: "a b&c" has to become a+b%26c to stay
        // one value.
        QTest::newRow("space plus, ampersand encoded")
            << "http://h:1" << R"({"q":"a b&c"})" << "http://h:1/api/v1/rooms?q=a+b%26c";
        // The character 中 is the three UTF-8 bytes E4 B8 AD, each percent-encoded, while booleans
        // go out as the words true and false.
        QTest::newRow("utf-8, unreserved kept, booleans")
            << "http://h:1" << R"({"k":"中-._~","on":true,"off":false})"
            << "http://h:1/api/v1/rooms?k=%E4%B8%AD-._~&on=true&off=false";
        // Keys are encoded like values. A plus left bare in the key would read as a space, hence
        // %2B.
        QTest::newRow("reserved characters") << "http://h:1" << R"({"a+b":"x=y/z?"})"
                                             << "http://h:1/api/v1/rooms?a%2Bb=x%3Dy%2Fz%3F";
        // Keeping the slash would give a double slash before api, since the path brings its own.
        QTest::newRow("https base, trailing slash dropped") << "https://api.example.test/" << "{}"
                                                            << "https://api.example.test/api/v1/rooms";
    }
    void addressBuilding()
    {
        QFETCH(QString, base);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // _uri takes no base argument; it reads the one set here, so this has to come first.
        AppConfig::setApiBase(base);
        QCOMPARE(ApiClient::_uri(QStringLiteral("/api/v1/rooms"), Json::parse(query.toStdString())), expected);
    }

    void wsBaseReplacesFirstHttp()
    {
        // Only the letters http are swapped for ws, so the s of https stays behind and makes wss.
        AppConfig::setApiBase(QStringLiteral("https://x.test"));
        QCOMPARE(AppConfig::wsBase(), QStringLiteral("wss://x.test"));
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:8787"));
        QCOMPARE(AppConfig::wsBase(), QStringLiteral("ws://127.0.0.1:8787"));
    }

    void settingChain()
    {
        // The first entry takes the place of the program name. The three loads cover argument,
        // environment and default in turn, and the trailing slash is dropped on this way in too.
        AppConfig::loadFromSettings({QStringLiteral("corvane"), QStringLiteral("--api-base"),
                                     QStringLiteral("http://10.0.0.1:9/")});
        QCOMPARE(AppConfig::apiBase(), QStringLiteral("http://10.0.0.1:9"));
        qputenv("CORVANE_API_BASE", "http://env.test:1");
        AppConfig::loadFromSettings({QStringLiteral("corvane")});
        QCOMPARE(AppConfig::apiBase(), QStringLiteral("http://env.test:1"));
        // The variable belongs to the whole process, so it is removed both for the default case
        // below and for the tests that run later.
        qunsetenv("CORVANE_API_BASE");
        AppConfig::loadFromSettings({QStringLiteral("corvane")});
        QCOMPARE(AppConfig::apiBase(), AppConfig::defaultApiBase());
    }

    void queryReachesTheServiceInOrder()
    {
        AppFixture f;
        f.service.onJson("GET", "/api/v1/rooms", Json{{"items", Json::array()}});
        await(f.api().get("/api/v1/rooms", Json{{"sort", "hot"}, {"limit", 12}, {"q", "a b&c"}}));
        // The raw query is compared undecoded, so both the order and the encoding are checked as
        // sent.
        QCOMPARE(f.service.requests().last().rawQuery, QByteArray("sort=hot&limit=12&q=a+b%26c"));
    }

    void headers()
    {
        AppFixture f;
        f.service.onJson("GET", "/api/v1/x", Json::object());
        f.service.onJson("DELETE", "/api/v1/x", Json::object());
        f.api().setAccessToken(QStringLiteral("secret"));

        await(f.api().get("/api/v1/x"));
        FakeRequest r = f.service.requests().last();
        // The JSON content type is sent even though a GET has no body.
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer secret"));

        // The third argument turns authorization off for this call alone. The token stays in the
        // client, and the DELETE below runs with the default again.
        await(f.api().get("/api/v1/x", Json::object(), false));
        QVERIFY(!f.service.requests().last().hasHeader("Authorization"));

        await(f.api().del("/api/v1/x"));
        r = f.service.requests().last();
        QCOMPARE(r.method, QByteArray("DELETE"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(r.body.isEmpty());

        // Without a token the header is left out altogether, not sent as an empty Bearer, even
        // though the call asks for authorization by default.
        f.api().setAccessToken(std::nullopt);
        await(f.api().get("/api/v1/x"));
        QVERIFY(!f.service.requests().last().hasHeader("Authorization"));
    }

    void verbsAndBodies()
    {
        AppFixture f;
        for (const char* m : {"POST", "PUT", "PATCH"})
            f.service.onJson(m, "/api/v1/x", Json{{"ok", true}});
        Json body = Json::object();
        body["b"] = 1;
        body["a"] = "二";
        await(f.api().post("/api/v1/x", body));
        QCOMPARE(f.service.requests().last().body, QByteArray(R"({"b":1,"a":"二"})"));
        await(f.api().post("/api/v1/x"));
        // Leaving out the body sends zero bytes, not null or an empty object.
        QVERIFY(f.service.requests().last().body.isEmpty());
        await(f.api().put("/api/v1/x", body));
        QCOMPARE(f.service.requests().last().method, QByteArray("PUT"));
        await(f.api().patch("/api/v1/x", body));
        QCOMPARE(f.service.requests().last().method, QByteArray("PATCH"));
        // Comparing the dumped text also checks key order.
        QCOMPARE(f.service.requests().last().json().dump(), body.dump());
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");    // expected ApiException message, or empty
        QTest::addColumn<QString>("expected"); // expected result as JSON text when no error
        QTest::newRow("404 with message") << 404 << QByteArray("application/json")
                                          << QByteArray(R"({"message":"房间不存在"})") << "房间不存在" << "";
        // A message of another JSON type is turned into text, so the number 42 reads "42".
        QTest::newRow("message not text") << 400 << QByteArray("application/json")
                                          << QByteArray(R"({"message":42})") << "42" << "";
        // A body that is not a JSON object has no message to show, so the fallback text carries
        // the status code.
        QTest::newRow("502 html") << 502 << QByteArray("text/html") << QByteArray("<html>bad gateway</html>")
                                  << "请求失败 (502)" << "";
        // An object without a message gets the fallback without the code; a null message counts as
        // missing too.
        QTest::newRow("500 empty object") << 500 << QByteArray("application/json") << QByteArray("{}")
                                          << "请求失败" << "";
        QTest::newRow("500 null message") << 500 << QByteArray("application/json")
                                          << QByteArray(R"({"message":null})") << "请求失败" << "";
        // A list is valid JSON but not an object, so it falls under the form with the status code.
        QTest::newRow("401 list") << 401 << QByteArray("application/json") << QByteArray("[1]")
                                  << "请求失败 (401)" << "";
        QTest::newRow("403 empty") << 403 << QByteArray() << QByteArray() << "请求失败 (403)" << "";
        // An empty body on success gives JSON null, the same as a 204.
        QTest::newRow("200 empty is none") << 200 << QByteArray("application/json") << QByteArray() << ""
                                           << "null";
        // A body that is not JSON comes back as a JSON string, hence the quotes in the expected
        // text.
        QTest::newRow("200 plain text") << 200 << QByteArray("text/plain") << QByteArray("pong") << ""
                                        << R"("pong")";
        QTest::newRow("204") << 204 << QByteArray() << QByteArray() << "" << "null";
        QTest::newRow("json utf-8 by default") << 200 << QByteArray("application/json")
                                               << QByteArray(R"({"t":"直播"})") << "" << R"({"t":"直播"})";
        // Without a charset each byte is one character: C3 A9 becomes the two characters Ã and ©.
        // With UTF-8 named, in the next row, the same bytes are the single é.
        QTest::newRow("text/plain is latin-1") << 200 << QByteArray("text/plain")
                                               << QByteArray("caf\xc3\xa9") << "" << R"("cafÃ©")";
        QTest::newRow("charset named") << 200 << QByteArray("text/plain; charset=UTF-8")
                                       << QByteArray("caf\xc3\xa9") << "" << R"("café")";
        QTest::newRow("no content type is latin-1") << 200 << QByteArray() << QByteArray("\xe9") << ""
                                                    << R"("é")";
        // A caller cannot tell this result from plain text, as both are JSON strings.
        QTest::newRow("json text is a text") << 200 << QByteArray("application/json") << QByteArray(R"("ok")")
                                             << "" << R"("ok")";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, expected);
        AppFixture f;
        f.service.on("GET", "/api/v1/x", FakeReply::raw(status, body, contentType));
        // An error row is finished here; its expected column is not used.
        if (!error.isEmpty()) {
            QCOMPARE(failureOf(f.api().get("/api/v1/x")), error);
            return;
        }
        const Json result = await(f.api().get("/api/v1/x"));
        QCOMPARE(qs(result.dump()), expected);
    }

    void malformedBytesFailWithDecodingError()
    {
        AppFixture f;
        // FF can never occur in UTF-8. Bytes that cannot be decoded raise an error, unlike
        // decodable text that merely is not JSON, which is returned as a string.
        f.service.on("GET", "/api/v1/x", FakeReply::raw(200, QByteArray("\xff\xfe{}"), "application/json"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, await(f.api().get("/api/v1/x")));
        // E9 lies above 7F, the last ASCII value. With no charset named the same byte would be
        // read as é.
        f.service.on("GET", "/api/v1/y", FakeReply::raw(200, QByteArray("\xe9"), "text/plain; charset=us-ascii"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, await(f.api().get("/api/v1/y")));
    }

    void transportFailure()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Its number is noted and the listener closed
        // before the request, so the connection finds nobody there.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        AppFixture f;
        // Set after the fixture is built, so that the call goes to the closed port and not to the
        // fake service.
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const QString msg = failureOf(f.api().get("/api/v1/rooms"));
        QVERIFY2(msg.startsWith(QStringLiteral("网络连接失败，请检查服务是否启动: ")), qPrintable(msg));
        // Some detail about the cause has to follow the fixed prefix.
        QVERIFY(msg.size() > QStringLiteral("网络连接失败，请检查服务是否启动: ").size());

        // Signing out never fails, and leaves no token.
        f.api().setAccessToken(QStringLiteral("t"));
        // The logout request meets the same closed port, yet no exception may leave the call.
        await(auth::logout(f.api()));
        QVERIFY(!f.api().accessToken());
    }

    void accountOperations()
    {
        AppFixture f;
        f.service.onJson("POST", "/api/v1/auth/register", Json{{"accessToken", "new"}, {"user", Json::object()}});
        // This reply has no accessToken on purpose; the sign-ins below use it to show that the
        // token from registration is dropped.
        f.service.onJson("POST", "/api/v1/auth/login", Json{{"user", Json::object()}});
        f.service.onJson("POST", "/api/v1/auth/sms/send", Json{{"debugCode", "123456"}});
        f.service.onJson("POST", "/api/v1/auth/password/change", Json::object());
        f.service.onJson("POST", "/api/v1/auth/password/reset", Json::object());
        f.service.onJson("POST", "/api/v1/auth/logout", Json::object());

        await(auth::registerUser(f.api(), "a@b.c", "Pw@12345", "昵称", true, std::nullopt));
        FakeRequest r = f.service.requests().last();
        QCOMPARE(r.body, QByteArray(R"({"account":"a@b.c","password":"Pw@12345","nickname":"昵称","isEmail":true})"));
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(f.api().accessToken().value_or(""), QStringLiteral("new"));

        // An empty code counts as no code, just like nullopt above: the key is left out, not sent
        // as empty text.
        await(auth::registerUser(f.api(), "13800138000", "Pw@12345", "n", false, QStringLiteral("")));
        QVERIFY(!f.service.requests().last().json().contains("smsCode"));
        await(auth::registerUser(f.api(), "13800138000", "Pw@12345", "n", false, QStringLiteral("654321")));
        QCOMPARE(f.service.requests().last().body,
                 QByteArray(R"({"account":"13800138000","password":"Pw@12345","nickname":"n","smsCode":"654321","isEmail":false})"));

        // A sign-in reply without a token leaves the client without one.
        await(auth::loginByPhone(f.api(), "13800138000", "111111"));
        QCOMPARE(f.service.requests().last().body, QByteArray(R"({"account":"13800138000","smsCode":"111111"})"));
        QVERIFY(!f.api().accessToken());
        await(auth::login(f.api(), "acc", "pw"));
        QCOMPARE(f.service.requests().last().body, QByteArray(R"({"account":"acc","password":"pw"})"));

        // The result is the debugCode field of the reply.
        const QString sms = await(auth::sendSmsCode(f.api(), "13800138000", "login"));
        QCOMPARE(sms, QStringLiteral("123456"));
        QCOMPARE(f.service.requests().last().body, QByteArray(R"({"phone":"13800138000","scene":"login"})"));

        // Both password calls run with this token in the client. Changing sends it, resetting does
        // not, so the missing header there is the choice of the call.
        f.api().setAccessToken(QStringLiteral("t"));
        // The caller gives the new password once, and the call repeats it as confirmPassword.
        await(auth::changePassword(f.api(), "Old@1234", "New@1234"));
        r = f.service.requests().last();
        QCOMPARE(r.body, QByteArray(R"({"oldPassword":"Old@1234","newPassword":"New@1234","confirmPassword":"New@1234"})"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer t"));
        await(auth::resetPassword(f.api(), "13800138000", "1234", "New@1234"));
        r = f.service.requests().last();
        QCOMPARE(r.body, QByteArray(R"({"phone":"13800138000","smsCode":"1234","newPassword":"New@1234","confirmPassword":"New@1234"})"));
        QVERIFY(!r.hasHeader("Authorization"));

        f.service.onJson("POST", "/api/v1/auth/logout", Json{{"message", "x"}}, 500);
        await(auth::logout(f.api()));
        // The request still carries the token, so it is cleared only after the request has been
        // built, and cleared even though the service answers 500.
        QCOMPARE(f.service.requests().last().header("Authorization"), QByteArray("Bearer t"));
        QVERIFY(!f.api().accessToken());
    }

    void brokenSignInReplyIsNotAnApiException()
    {
        AppFixture f;
        f.service.onJson("POST", "/api/v1/auth/login", Json::array());
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(auth::login(f.api(), "a", "b")));
        // The number 5 is not converted to text here, unlike the message of an error reply.
        f.service.onJson("POST", "/api/v1/auth/login", Json{{"accessToken", 5}});
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(auth::login(f.api(), "a", "b")));
    }

    void copiesAreIndependentAndOutliveTheirCalls()
    {
        AppFixture f;
        // The delay keeps the answer away until after the client that asked has been deleted.
        f.service.on("GET", "/api/v1/slow", FakeReply::json(Json{{"v", 1}}).after(50));
        f.api().setAccessToken(QStringLiteral("a"));
        ApiClient copy = f.api();
        // Setting the token on the copy must not reach the original, so copies share no token.
        copy.setAccessToken(QStringLiteral("b"));
        QCOMPARE(f.api().accessToken().value_or(""), QStringLiteral("a"));

        auto* temp = new ApiClient(copy);
        auto task = temp->get("/api/v1/slow");
        delete temp; // the call keeps what it needs
        QCOMPARE(await(std::move(task))["v"].get<int>(), 1);
        // The token is that of the deleted client, itself copied from the one holding b.
        QCOMPARE(f.service.requests().last().header("Authorization"), QByteArray("Bearer b"));
    }
};

QTEST_MAIN(TestApi)
#include "test_api.moc"
