// corvane-bench-lists: how long the client's long lists take to build and how
// smoothly they scroll, in the real views against the fake service.
//   corvane-bench-lists [--runs N] [case ...]
// For each case: the time from the answer's arrival to the first frame that
// shows the list ("build"), and the frame times while the list is scrolled
// from top to bottom at 120 px a frame (median, 95th percentile, worst).
#include "app_fixture.h"
#include "bench_util.h"
#include "home.h"
#include "inbox.h"
#include "live_app.h"
#include "qml_harness.h"
#include "theme.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Row i is dated 37 seconds before row i - 1, so the lists come newest first: row 0 is now and row
// 100 is 3700 seconds, just over an hour, ago. The text is UTC in whole seconds.
std::string at(int i)
{
    return QDateTime::currentDateTimeUtc().addSecs(-37 * i).toString(Qt::ISODate).toStdString();
}

// Kinds repeat every four rows and the presence of readAt every three, so each pairing of the two
// turns up within twelve rows and scrolling passes all of them.
Json notifications(int n)
{
    static const char* kinds[] = { "follow", "gift", "live", "system" };
    Json out = Json::array();
    for (int i = 0; i < n; ++i) {
        Json e { { "id", std::to_string(i) }, { "kind", kinds[i % 4] },
            { "title", "第 " + std::to_string(i) + " 条通知" },
            { "body", "这是一条比较长的通知正文，用来占满两行的位置，看看列表在滚动时的表现如何。" },
            { "createdAt", at(i) } };
        // Rows 0, 3, 6 and so on carry no readAt: 334 of 1000.
        if (i % 3)
            e["readAt"] = at(i);
        out.push_back(std::move(e));
    }
    return out;
}

// The unread numbers cycle from 0 to 4, so row 7 has 2 and every fifth row has 0.
Json conversations(int n)
{
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(Json { { "peerId", "p" + std::to_string(i) }, { "nickname", "用户 " + std::to_string(i) },
            { "lastContent", "最后一条消息的内容，长一点也没关系" }, { "lastCreatedAt", at(i) }, { "unread", i % 5 } });
    return out;
}

// One completed run, both figures in milliseconds. A run that fails is returned as nullopt
// instead, so the 0 here never gets into the results.
struct Figures {
    double buildMs = 0;
    std::vector<double> frames;
};

// The segment and the list name must belong together: runOnce switches to the segment first and
// then looks the list up by that name. The strings are literals, so a copied Case stays valid.
struct Case {
    const char* name;
    const char* list; // object name of the ListView
    int segment; // inbox segment
    int notificationCount;
    int conversationCount;
};

// The count for the list that is not measured is 0, which leaves the other list as the only one
// with rows.
const Case kCases[] = {
    { "inbox-notifications-1000", "notificationList", 0, 1000, 0 },
    { "inbox-conversations-1000", "conversationList", 1, 0, 1000 },
};

using bench::percentile;
using bench::scrollToEnd;

// The baseline: the same number of cards of the same size in a bare
// ListView (a rounded bordered rectangle and two lines of text each), built
// and scrolled the same way, in a window of the same size.
std::optional<Figures> runBaseline(int count)
{
    QQuickView view;
    view.resize(1280, 800);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(R"(
import QtQuick
import QtQuick.Controls
ListView {
    id: list
    objectName: "bareList"
    property int rows: 0
    model: rows
    spacing: 10
    clip: true
    ScrollBar.vertical: ScrollBar {}
    delegate: Rectangle {
        required property int index
        x: (ListView.view.width - width) / 2
        width: Math.min(720, ListView.view.width - 32)
        height: 72
        radius: 16
        border.color: "#E6E9F0"
        Text { x: 70; y: 16; text: "第 " + index + " 条通知"; font.bold: true; font.pixelSize: 15 }
        Text { x: 70; y: 40; text: "这是一条比较长的通知正文"; color: "#8A90A0"; font.pixelSize: 13 }
    }
})",
        QUrl());
    // Null when the QML fails to load or its root is not an item; the run then counts as failed.
    auto* list = qobject_cast<QQuickItem*>(component.create());
    if (!list)
        return std::nullopt;
    // This sets the visual parent only, not an owner, hence the delete further down.
    list->setParentItem(view.contentItem());
    // The view resizes only a root object it loaded itself, so this list gets its size by hand.
    list->setSize(view.size());
    view.show();
    // The window is shown and settles with no rows in it, which keeps the cost of opening it out
    // of the build time.
    if (!QTest::qWaitForWindowExposed(&view))
        return std::nullopt;
    QTest::qWait(100);
    Figures out;
    QElapsedTimer clock;
    bool drawn = false;
    bool applied = false;
    // Frames swapped before the rows are set are ignored, and later ones, including those of the
    // scroll, leave the first figure alone.
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (applied && !drawn) {
            drawn = true;
            out.buildMs = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    clock.start();
    list->setProperty("rows", count);
    applied = true;
    if (!QTest::qWaitFor([&] { return drawn; }, 20000))
        return std::nullopt;
    QTest::qWait(200);
    // With 1000 rows the content is 1000 * 72 + 999 * 10 = 81990 px high. In a window 800 px high
    // the end lies at 81190, which takes 677 steps of 120 px, the last one shortened.
    out.frames = scrollToEnd(view, list);
    delete list;
    // No frames means the end was not reached in time, or the list was too short to scroll at all.
    if (out.frames.empty())
        return std::nullopt;
    return out;
}

std::optional<Figures> runOnce(const Case& c)
{
    // Declared before the view so that it is destroyed after it: the screens go away while the
    // fake service still exists.
    AppFixture f;
    f.signIn(Json { { "id", "me" }, { "nickname", "我" }, { "role", "user" } });
    // The answers are registered before the view loads, since the screens may ask as soon as they
    // exist. These four are empty or zero and add no rows of their own.
    f.service.onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 0 } });
    f.service.onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 0 } });
    f.service.onJson("GET", QStringLiteral("/api/v1/rooms"), Json { { "items", Json::array() } });
    f.service.onJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    // Held back so that the moment of arrival can be chosen. In the conversations case this is an
    // empty array, yet its release still starts the clock.
    f.service.on(
        "GET", QStringLiteral("/api/v1/notifications"), FakeReply::json(notifications(c.notificationCount)).hold());
    f.service.onJson("GET", QStringLiteral("/api/v1/messages/conversations"), conversations(c.conversationCount));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral(CORVANE_QML_DIR));
    view.resize(1280, 800);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(LiveApp::rootUrl()));
    view.show();
    HomeScreen* home = nullptr;
    // The search is repeated until the screen exists; the pointer it leaves behind is used below.
    if (!QTest::qWaitFor([&] { return (home = view.rootObject()->findChild<HomeScreen*>()) != nullptr; }, 10000))
        return std::nullopt;
    home->_switchTab(3);
    InboxScreen* inbox = nullptr;
    // The request must have reached the service before the release further down, or there would be
    // no held answer to let go.
    if (!QTest::qWaitFor([&] { return (inbox = view.rootObject()->findChild<InboxScreen*>()) != nullptr; }, 5000)
        || !f.service.waitForRequests("GET", QStringLiteral("/api/v1/notifications")))
        return std::nullopt;
    // Switched before the answer is released, so the wait that follows absorbs the cost of
    // changing segments.
    inbox->setSegment(c.segment);
    QTest::qWait(100);

    // Build: the held answer goes out; the clock stops at the first frame
    // drawn after the lists are in place.
    Figures out;
    QElapsedTimer clock;
    bool applied = false;
    bool drawn = false;
    // Connected only now, so loading changes while the screen opened do not count. The update asks
    // for a frame even if nothing else would cause one.
    QObject::connect(inbox, &InboxScreen::loadingChanged, &view, [&] {
        applied = true;
        view.update();
    });
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (applied && !drawn) {
            drawn = true;
            out.buildMs = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    // Started right before the release, so the figure covers delivery, parsing, filling the models
    // and drawing.
    clock.start();
    f.service.releaseHeld();
    if (!QTest::qWaitFor([&] { return drawn; }, 20000))
        return std::nullopt;

    // Scroll: one step a frame to the end; each frame's time is measured.
    auto* list = QmlHarness::findItem(view.contentItem(), QString::fromLatin1(c.list));
    if (!list)
        return std::nullopt;
    // Lets work left over from the build finish before frames are timed.
    QTest::qWait(200);
    out.frames = scrollToEnd(view, list);
    if (out.frames.empty())
        return std::nullopt;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Applied before any window exists, so the real lists and the baseline draw their text with
    // the same font.
    AppTheme::applyApplicationFont();
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Runs per case (default 5)."), QStringLiteral("n"),
        QStringLiteral("5") });
    parser.addPositionalArgument(QStringLiteral("case"), QStringLiteral("Cases to run (default all)."));
    parser.process(app);
    // Text that is not a number reads as 0 and is raised to 1, as are negative values.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const QStringList wanted = parser.positionalArguments();

    std::printf("%-28s %10s %10s %10s %10s %8s\n", "case", "build ms", "frame p50", "frame p95", "frame max", "frames");
    int failures = 0;
    struct Named {
        QString name;
        std::function<std::optional<Figures>()> run;
    };
    QList<Named> all;
    // Each closure keeps its own copy of the case.
    for (const Case& c : kCases)
        all.append({ QString::fromLatin1(c.name), [c] { return runOnce(c); } });
    all.append({ QStringLiteral("baseline-bare-listview-1000"), [] { return runBaseline(1000); } });
    for (const Named& c : all) {
        // Names must match exactly; with none given, everything runs.
        if (!wanted.isEmpty() && !wanted.contains(c.name))
            continue;
        std::vector<double> builds;
        std::vector<double> frames;
        for (int r = 0; r < runs; ++r) {
            const auto figures = c.run();
            if (!figures) {
                std::fprintf(stderr, "%s: run %d did not complete\n", qPrintable(c.name), r);
                // A failed run adds no figures, but the remaining runs go on and the exit code
                // becomes 1.
                ++failures;
                continue;
            }
            builds.push_back(figures->buildMs);
            // Frames of all runs are pooled, so the percentiles are taken over every frame and are
            // not averages of per-run values.
            frames.insert(frames.end(), figures->frames.begin(), figures->frames.end());
        }
        // With five builds the median index is 0.5 * 4 + 0.5 = 2.5, cut to 2: the third smallest.
        // If every run failed, the row shows zeros.
        std::printf("%-28s %10.1f %10.2f %10.2f %10.2f %8zu\n", qPrintable(c.name), percentile(builds, 0.5),
            percentile(frames, 0.5), percentile(frames, 0.95), percentile(frames, 1.0), frames.size());
    }
    return failures ? 1 : 0;
}
