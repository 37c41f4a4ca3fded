// The navigator's ways in: each opens its page or sheet by the name the root
// maps to a view, with the arguments that page's screen reads, and hands back
// the result the way its callers read it.
#include "app_fixture.h"
#include "models.h"

#include <QTest>
#include <functional>

namespace {
using Open = std::function<QCoro::Task<>(Navigator&)>;

// What a sheet is handed to call back, compared by identity.
QObject callbackTarget;

// Leaves all but the id at its default, which is enough here because sameArgs looks at no other
// field of a Room.
Room roomWithId(const QString& id)
{
    Room room;
    room.id = id;
    return room;
}

// Rooms have no equality of their own: the page reads the record, its id says which.
bool sameArgs(const QVariantMap& actual, const QVariantMap& expected)
{
    // QVariantMap keeps its keys sorted, so this ignores the order of insertion and catches an
    // extra argument as well as a missing one.
    if (actual.keys() != expected.keys())
        return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The key is sure to exist once the key lists match. value() returns a copy, and the const
        // reference keeps that copy alive to the end of the loop body.
        const QVariant& seen = actual.value(it.key());
        // The type is compared before the value because QVariant equality converts between number
        // types: an int 2 would otherwise pass for a double 2.0.
        if (it->metaType() == QMetaType::fromType<Room>()) {
            if (seen.metaType() != it->metaType() || seen.value<Room>().id != it->value<Room>().id)
                return false;
        } else if (seen.metaType() != it->metaType() || seen != *it) {
            return false;
        }
    }
    return true;
}

// Builds the text for a failed comparison, such as "tab=int:2". The type name is included because
// sameArgs can fail on the type alone; an invalid variant prints as "peerAvatarUrl=:".
QString describe(const QVariantMap& args)
{
    QStringList parts;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::fromLatin1(it->metaType().name()) + QLatin1Char(':')
                + it->toString();
    return parts.join(QStringLiteral(", "));
}
} // namespace

// Lets a QTest data column carry the callable. The macro specialises a global Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Open)

class TestNavigator : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a callable that starts one request with the request it should produce; waysIn
    // runs once per row.
    void waysIn_data()
    {
        QTest::addColumn<Open>("open");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("args");

        // The two helpers differ only in the sheet flag. Values must be streamed in the order of
        // the addColumn calls above.
        const auto page = [](const char* row, Open open, const char* name, QVariantMap args) {
            QTest::newRow(row) << open << false << QString::fromLatin1(name) << args;
        };
        const auto sheet = [](const char* row, Open open, const char* name, QVariantMap args) {
            QTest::newRow(row) << open << true << QString::fromLatin1(name) << args;
        };
        page(
            "live room", [](Navigator& n) { return n.openLiveRoom(roomWithId(QStringLiteral("r7"))); },
            "LiveRoomScreen", { { "room", QVariant::fromValue(roomWithId(QStringLiteral("r7"))) } });
        page(
            "search", [](Navigator& n) { return n.openDiscover(false); }, "DiscoverScreen",
            { { "forHistory", false } });
        page(
            "watch history", [](Navigator& n) { return n.openDiscover(true); }, "DiscoverScreen",
            { { "forHistory", true } });
        // A plain literal becomes a QString inside QVariant, decoded as UTF-8, so its type matches
        // an argument that was passed as a QString.
        page(
            "conversation with avatar",
            [](Navigator& n) { return n.openChatDetail("u9", "小鹿", QStringLiteral("http://x/a.png")); },
            "ChatDetailScreen", { { "peerId", "u9" }, { "peerName", "小鹿" }, { "peerAvatarUrl", "http://x/a.png" } });
        // With no avatar the key must still be present and hold an invalid variant. Dropping the
        // key would fail the key comparison in sameArgs.
        page(
            "conversation without avatar", [](Navigator& n) { return n.openChatDetail("u9", "小鹿", std::nullopt); },
            "ChatDetailScreen", { { "peerId", "u9" }, { "peerName", "小鹿" }, { "peerAvatarUrl", QVariant() } });
        page(
            "commerce on the guild tab", [](Navigator& n) { return n.openCommerce(2); }, "CommerceScreen",
            { { "tab", 2 } });
        // A pointer to a member function fits Open directly: std::function calls it on the
        // Navigator it is given.
        page("recharge", &Navigator::openRecharge, "RechargeScreen", {});
        page("real name", &Navigator::openRealName, "RealNameScreen", {});
        page("stream setup", &Navigator::openStreamSetup, "StreamSetupScreen", {});
        page("compliance", &Navigator::openCompliance, "ComplianceScreen", {});
        // openForgotPassword yields a value while Open returns a plain task, so the lambda awaits
        // the page and drops its answer. The answers are checked in passwordPageResults.
        page(
            "password reset for a phone",
            [](Navigator& n) -> QCoro::Task<> {
                QCoro::Task<std::optional<QString>> page = n.openForgotPassword(QStringLiteral("13800138000"));
                co_await std::move(page);
            },
            "ForgotPasswordScreen", { { "phone", "13800138000" } });
        // Here the absent value means no key at all, unlike the conversation without an avatar,
        // which keeps its key.
        page(
            "password reset, no phone known",
            [](Navigator& n) -> QCoro::Task<> { co_await n.openForgotPassword(std::nullopt); },
            "ForgotPasswordScreen", {});
        page(
            "password change", [](Navigator& n) -> QCoro::Task<> { co_await n.openChangePassword(); },
            "ChangePasswordScreen", {});
        sheet(
            "profile edit",
            [](Navigator& n) -> QCoro::Task<> {
                // Started outside the co_await: GCC 12 mishandles literals built inside one.
                QCoro::Task<QVariant> sheet
                    = n.openProfileEditSheet("星河", "", "http://x/me.png", QStringList { "http://x/1.png" });
                co_await std::move(sheet);
            },
            "ProfileEditSheet",
            { { "nickname", "星河" }, { "bio", "" }, { "avatarUrl", "http://x/me.png" },
                { "avatars", QStringList { "http://x/1.png" } } });
        // The expected variant holds a QObject pointer. Since sameArgs compares types first, the
        // navigator has to store the argument as that same pointer type.
        sheet(
            "following", [](Navigator& n) { return n.openFollowingSheet(&callbackTarget); }, "ProfileFollowingSheet",
            { { "profile", QVariant::fromValue(&callbackTarget) } });
        sheet(
            "guild create", [](Navigator& n) -> QCoro::Task<> { co_await n.openGuildCreateSheet(); },
            "GuildCreateSheet", {});
        sheet(
            "gift panel", [](Navigator& n) { return n.openGiftPanel("r7", &callbackTarget); }, "GiftPanel",
            { { "roomId", "r7" }, { "onSent", QVariant::fromValue(&callbackTarget) } });
        sheet(
            "rank", [](Navigator& n) { return n.openRankSheet("r7"); }, "RoomRankSheet", { { "roomId", "r7" } });
        sheet(
            "mic panel", [](Navigator& n) { return n.openMicPanel("r7", true, "tok-1", "u1"); }, "MicPanel",
            { { "roomId", "r7" }, { "isHost", true }, { "accessToken", "tok-1" }, { "userId", "u1" } });
    }

    // The request goes out at once, with its name and arguments; the call
    // ends when the root answers it.
    void waysIn()
    {
        QFETCH(Open, open);
        QFETCH(bool, sheet);
        QFETCH(QString, name);
        QFETCH(QVariantMap, args);

        AppFixture f;
        // A QCoro task runs at once up to its first suspension, so the request can be checked on
        // the next lines without turning the event loop.
        auto running = open(*f.navigator());
        // The flag picks the list that must hold the one request; the other must stay empty, so a
        // sheet opened as a page fails.
        const QList<PageRequest>& opened = sheet ? f.sheets : f.pages;
        QCOMPARE((sheet ? f.pages : f.sheets).size(), 0);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].name, name);
        QVERIFY2(sameArgs(opened[0].args, args),
            qPrintable(describe(opened[0].args) + QStringLiteral(" / expected ") + describe(args)));
        // Every name is one the root can show.
        QVERIFY2(!f.app->context()->viewUrl(name).isEmpty(), qPrintable(name));

        // The request's id tells the navigator which waiting call to end. This has to come before
        // the await, which would otherwise have no answer to wait for.
        f.navigator()->finish(opened[0].id);
        await(std::move(running));
        // An answered request must not stay behind in the navigator's pending entries.
        QCOMPARE(f.navigator()->pendingCount(), 0);
    }

    // What the password pages hand back, as their callers read it.
    void passwordPageResults_data()
    {
        QTest::addColumn<bool>("reset"); // else the password change
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("read"); // "-" for none
        QTest::newRow("reset: left by back") << true << QVariant() << "-";
        // A variant holding nullptr is itself valid, unlike QVariant(), so a check for validity
        // alone would not catch this row. Both must read as no phone number.
        QTest::newRow("reset: closed with null") << true << QVariant::fromValue(nullptr) << "-";
        QTest::newRow("reset: the phone number") << true << QVariant(QStringLiteral("13900001111")) << "13900001111";
        QTest::newRow("change: left by back") << false << QVariant() << "false";
        QTest::newRow("change: went through") << false << QVariant(true) << "true";
    }
    void passwordPageResults()
    {
        QFETCH(bool, reset);
        QFETCH(QVariant, answer);
        QFETCH(QString, read);

        AppFixture f;
        if (reset) {
            auto page = f.navigator()->openForgotPassword(std::nullopt);
            // The request is already recorded when the open call returns, so last() is the page
            // just opened. The answer is given first and the task is awaited after it.
            f.navigator()->finish(f.pages.last().id, answer);
            QCOMPARE(await(std::move(page)).value_or(QStringLiteral("-")), read);
        } else {
            auto page = f.navigator()->openChangePassword();
            f.navigator()->finish(f.pages.last().id, answer);
            // Going through QVariant turns the bool into "true" or "false", so both pages can
            // share the one text column.
            QCOMPARE(QVariant(await(std::move(page))).toString(), read);
        }
    }
};

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
