// corvane-bench: Corvane measured side by side with the bare toolkit, on the
// same machine in the same run. Each figure runs ours and its baseline in
// turn (interleaved), and prints the medians, their ratio, the number of runs
// and the spread (lowest and highest of each side).
//   corvane-bench [--runs N] [figure ...]
// Figures: start, memory, chat, rest, video, room-memory, feed.
// Child modes (used by the figures): --play URL.
#include "app_fixture.h"
#include "bench_util.h"
#include "fake_media.h"
#include "home.h"
#include "live_chat.h"
#include "live_flv_source.h"
#include "live_room.h"
#include "live_app.h"
#include "media_player_plugin.h"
#include "qml_harness.h"
#include "theme.h"
#include "chat_lines.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <optional>

namespace {

// Reads the steady clock, which clock adjustments don't move. The children print readings of the
// same monotonic clock, so on one machine a child's figure can be subtracted from a start time
// taken here. A wall clock, or a timer started inside the child, would not give that difference.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Holds one side's samples for one figure. A run that fails adds nothing, so the two sides of a
// figure can hold different numbers of values. lo() and hi() give 0 when empty, because
// dereferencing the end iterator would be undefined; printLine tests empty() before it asks for
// any of them.
struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    bool empty() const { return values.empty(); }
    double median() const { return bench::percentile(values, 0.5); }
    double lo() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double hi() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// Counts what went wrong across the whole run: a line printed as "failed", a figure that could not
// be set up, an unknown figure name. The run goes on after each of these, and main turns a count
// above zero into exit code 1.
int g_failures = 0;

// The column widths must match the formats in printLine. The ratio heading is 7 wide there because
// a ratio prints as 6 characters plus the "x".
void printHeader()
{
    std::printf("%-34s %-6s %10s %10s %7s %5s  %s\n", "figure", "unit", "ours", "baseline", "ratio", "runs",
        "spread: ours | baseline");
}

// One line of the report; a figure without a baseline prints "-" there.
void printLine(const QByteArray& label, const char* unit, const Series& ours, const Series* base = nullptr)
{
    const char* name = label.constData();
    // With a baseline given, both sides need at least one sample; otherwise no ratio can be formed
    // and the whole line becomes "failed". A null base is different: that figure has no baseline
    // by design and still counts as a success.
    if (ours.empty() || (base && base->empty())) {
        std::printf("%-34s %-6s %10s\n", name, unit, "failed");
        ++g_failures;
        return;
    }
    if (base) {
        // The ratio is ours over the baseline, so medians of 300 and 150 print as 2.00x and a
        // lower number favours ours. A baseline median of zero prints 0.00x rather than dividing
        // by it.
        const double ratio = base->median() > 0 ? ours.median() / base->median() : 0;
        // The runs column counts our samples; the baseline may have fewer or more if some of its
        // runs failed.
        std::printf("%-34s %-6s %10.1f %10.1f %6.2fx %5zu  %.1f-%.1f | %.1f-%.1f\n", name, unit, ours.median(),
            base->median(), ratio, ours.values.size(), ours.lo(), ours.hi(), base->lo(), base->hi());
    } else {
        std::printf("%-34s %-6s %10.1f %10s %7s %5zu  %.1f-%.1f\n", name, unit, ours.median(), "-", "-",
            ours.values.size(), ours.lo(), ours.hi());
    }
    // Output to a pipe or a file is buffered in blocks, so without the flush a finished figure
    // could stay unseen while the next one runs for minutes.
    std::fflush(stdout);
}

// The client and the bare window are looked up beside this executable, so all three must be built
// into the same folder. The path depends on the application object that main creates first.
QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

// ---- child processes: start and memory ----

struct Memory {
    double rssMiB = 0;
    double pssMiB = 0;
    double anonMiB = 0; // anonymous memory, proportional share
};

// Returns nothing when the file can't be opened, for instance because the process has already
// gone. A key the kernel doesn't print leaves its field at 0, which is not reported as a failure.
std::optional<Memory> readMemory(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // simplified() folds the padding between key and number into one space, so "Pss:    51200
        // kB" splits into "Pss:", "51200" and "kB". The values are in KiB, and 51200 / 1024 gives
        // 50.0 MiB. The address line at the top of the file matches none of the keys below.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double mib = parts.at(1).toDouble() / 1024.0;
        // Rss counts a shared page in full for each process that maps it, while Pss divides the
        // page among them. Toolkit libraries mapped by other programs therefore weigh more in Rss
        // than in Pss.
        if (parts.at(0) == "Rss:")
            m.rssMiB = mib;
        else if (parts.at(0) == "Pss:")
            m.pssMiB = mib;
        else if (parts.at(0) == "Pss_Anon:")
            m.anonMiB = mib;
    }
    return m;
}

// A private home folder for the children (settings, caches, saved session).
struct Home {
    // The folder is deleted with this object, so a Home must outlive the children that use it.
    // Where it is declared decides what is measured: outside a loop its caches stay warm from run
    // to run, inside the loop each run starts with an empty one.
    QTemporaryDir dir;
    QProcessEnvironment env(const QString& apiBase) const
    {
        // Starting from the system environment keeps what a child needs to open a window, such as
        // the display variables. The XDG folders are set as well as HOME because a value inherited
        // from the user's session would take precedence over the default below HOME.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), dir.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        // Makes the child print its frame times. Without that report runChild would wait out its
        // full minute and count the run as failed.
        e.insert(QStringLiteral("CORVANE_REPORT_FRAMES"), QStringLiteral("1"));
        e.insert(QStringLiteral("CORVANE_SECRETS"), QStringLiteral("file"));
        e.insert(QStringLiteral("CORVANE_API_BASE"), apiBase);
        return e;
    }
    void saveToken(const QString& token) const
    {
        // This lies below the folder that env() sets as XDG_CONFIG_HOME; the two paths have to
        // change together.
        const QString path = dir.path() + QStringLiteral("/config/Corvane/Corvane/credentials.ini");
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSettings writes pending changes when it is destroyed, so the file is on disk once this
        // method returns and a child started afterwards can read it.
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("access_token"), token);
    }
};

// When runChild was asked for memory, it returns a ChildRun only if the reading succeeded. That is
// why figureMemory uses run->memory without testing it. When memory was not asked for, the field
// is empty.
struct ChildRun {
    double frameMs = 0;
    std::optional<Memory> memory;
};

// Starts `program`, waits for its "restored-frame" report and, when asked,
// for `ready` and a quiet spell before reading its memory; then ends it.
std::optional<ChildRun> runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
    bool measureMemory, const std::function<bool()>& ready = {}, int settleMs = 2000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // The child's log is dropped, since the report is read from standard output alone.
    p.setStandardErrorFile(QProcess::nullDevice());
    std::optional<qint64> frameAt;
    QByteArray out;
    // Output arrives in chunks that may end in the middle of a line. Whole lines are cut from the
    // front of the buffer and an unfinished one waits there for the next chunk.
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
        out += p.readAllStandardOutput();
        int nl;
        while ((nl = out.indexOf('\n')) >= 0) {
            const QByteArray line = out.left(nl);
            out.remove(0, nl + 1);
            // 15 is the length of "restored-frame " with its space, so what remains is the number.
            // The first such line counts and later ones are ignored.
            if (line.startsWith("restored-frame ") && !frameAt)
                frameAt = line.mid(15).toLongLong();
        }
    });
    // Taken before the process is started, so creating the process and loading its libraries count
    // towards the frame time. With a start at 4,700,000,000 ns and a report of 5,000,000,000 ns,
    // frameMs is 300.
    const qint64 started = nowNs();
    p.start(program, args);
    std::optional<ChildRun> result;
    // Waiting this way runs the event loop, which delivers the child's output to the handler
    // above. The wait also ends when the child exits, so one that dies early doesn't cost a
    // minute. The extra test of frameAt tells a report from a mere exit, and accepts a child that
    // reports and then quits by itself.
    if (QTest::qWaitFor([&] { return frameAt.has_value() || p.state() == QProcess::NotRunning; }, 60000)
        && frameAt) {
        ChildRun run;
        run.frameMs = double(*frameAt - started) / 1e6;
        if (measureMemory) {
            // If `ready` doesn't come true within 20 seconds, memory stays empty and the run is
            // dropped below. A reading from a half-loaded client would otherwise pass as a good
            // sample.
            if (!ready || QTest::qWaitFor(ready, 20000)) {
                QTest::qWait(settleMs);
                run.memory = readMemory(p.processId());
            }
        }
        if (!measureMemory || run.memory)
            result = run;
    }
    // Memory has to be read before this point, as the process's /proc entry goes with it. The
    // child first gets the chance to end by itself and is killed after 5 seconds, so a hung one
    // doesn't run on beside the next measurement.
    p.terminate();
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    return result;
}

// Makes the same rooms for the same n, so both sides of a figure and every run get identical data.
// Room 5, for example, has id "r5", 1000 + 5 * 37 = 1185 viewers and category "game", since 5 % 4
// is 1.
Json roomsJson(int n, bool withCovers = false)
{
    static const char* cats[] = { "music", "game", "chat", "outdoor" };
    Json items = Json::array();
    for (int i = 0; i < n; ++i) {
        Json r { { "id", "r" + std::to_string(i) }, { "title", "直播间标题 " + std::to_string(i) },
            { "status", "live" }, { "viewerCount", 1000 + i * 37 }, { "category", cats[i % 4] },
            { "hostId", "h" + std::to_string(i) }, { "host", { { "nickname", "主播" + std::to_string(i) } } },
            { "playUrlFlv", "http://127.0.0.1:1/live/r.flv" } };
        if (withCovers)
            r["coverUrl"] = nullptr;
        items.push_back(std::move(r));
    }
    return Json { { "items", items } };
}

// The service the children talk to: a signed-in user and a home feed.
void scriptHome(FakeService& service, int rooms)
{
    service.onJson("GET", QStringLiteral("/api/v1/users/me"),
        Json { { "id", "u1" }, { "nickname", "测速用户" }, { "role", "user" }, { "balanceCents", 1000 } });
    service.onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 0 } });
    service.onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 0 } });
    service.onJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    service.onJson("GET", QStringLiteral("/api/v1/rooms"), roomsJson(rooms));
}

// Both homes are without a saved token, so the client comes up at its login page. Ours and the
// baseline alternate within each round, so a slow drift of the machine, such as heat or background
// load, falls on both sides about equally.
void figureStart(int runs)
{
    FakeService service;
    scriptHome(service, 50);
    const QString ours = binDir() + QStringLiteral("/corvane");
    const QString bare = binDir() + QStringLiteral("/corvane-bench-bare-window");
    Home warmOurs;
    Home warmBare;
    // One unmeasured start each: page cache, GStreamer's registry, QML caches.
    runChild(ours, {}, warmOurs.env(service.baseUrl()), false);
    runChild(bare, {}, warmBare.env(service.baseUrl()), false);
    Series o, b, oEmpty, bEmpty;
    for (int r = 0; r < runs; ++r) {
        if (auto run = runChild(ours, {}, warmOurs.env(service.baseUrl()), false))
            o.add(run->frameMs);
        if (auto run = runChild(bare, {}, warmBare.env(service.baseUrl()), false))
            b.add(run->frameMs);
    }
    printLine("start: login frame", "ms", o, &b);
    for (int r = 0; r < runs; ++r) {
        // New homes in each round, removed at its end, so caches kept below the home folder are
        // missing every time. The system's page cache is still warm from the runs above, so the
        // two start figures differ by the home folder and not by disk reads of the programs.
        Home freshOurs;
        Home freshBare;
        if (auto run = runChild(ours, {}, freshOurs.env(service.baseUrl()), false))
            oEmpty.add(run->frameMs);
        if (auto run = runChild(bare, {}, freshBare.env(service.baseUrl()), false))
            bEmpty.add(run->frameMs);
    }
    printLine("start: login frame, empty home", "ms", oEmpty, &bEmpty);
}

// Each round measures three processes: the client at login, the client with a saved token, and the
// bare window. The login and home lines are both set against the same bare window samples.
void figureMemory(int runs)
{
    FakeService service;
    scriptHome(service, 50);
    const QString ours = binDir() + QStringLiteral("/corvane");
    const QString bare = binDir() + QStringLiteral("/corvane-bench-bare-window");
    Home login;
    Home home;
    home.saveToken(QStringLiteral("bench-token"));
    Home bareHome;
    runChild(ours, {}, login.env(service.baseUrl()), false);
    Series loginRss, loginPss, loginAnon, homeRss, homePss, homeAnon, bareRss, barePss, bareAnon;
    for (int r = 0; r < runs; ++r) {
        if (auto run = runChild(ours, {}, login.env(service.baseUrl()), true)) {
            loginRss.add(run->memory->rssMiB);
            loginPss.add(run->memory->pssMiB);
            loginAnon.add(run->memory->anonMiB);
        }
        // The service's log keeps growing over the rounds, so the test has to be for a request
        // made after this point. With a plain "at least one", the second round's child would count
        // as ready before it had asked for anything.
        const int before = service.countOf("GET", QStringLiteral("/api/v1/rooms"));
        auto roomsLoaded = [&] { return service.countOf("GET", QStringLiteral("/api/v1/rooms")) > before; };
        // The request count rises when the feed is asked for, not when it is on screen. The settle
        // time of 3000 ms, against the default 2000, leaves room for the answer to be read and the
        // cards to be drawn.
        if (auto run = runChild(ours, {}, home.env(service.baseUrl()), true, roomsLoaded, 3000)) {
            homeRss.add(run->memory->rssMiB);
            homePss.add(run->memory->pssMiB);
            homeAnon.add(run->memory->anonMiB);
        }
        if (auto run = runChild(bare, {}, bareHome.env(service.baseUrl()), true)) {
            bareRss.add(run->memory->rssMiB);
            barePss.add(run->memory->pssMiB);
            bareAnon.add(run->memory->anonMiB);
        }
    }
    printLine("memory: login, PSS", "MiB", loginPss, &barePss);
    printLine("memory: login, RSS", "MiB", loginRss, &bareRss);
    printLine("memory: login, anonymous PSS", "MiB", loginAnon, &bareAnon);
    printLine("memory: home feed 50 rooms, PSS", "MiB", homePss, &barePss);
    printLine("memory: home feed 50 rooms, RSS", "MiB", homeRss, &bareRss);
    printLine("memory: home feed, anonymous PSS", "MiB", homeAnon, &bareAnon);
}

// ---- room chat ----

Json roomJson(const QString& flvUrl = QStringLiteral("http://127.0.0.1:1/live/r1.flv"))
{
    // The ids "r1" and "h1" are also written into the paths that scriptRoom answers, so a change
    // here needs the same change there.
    return Json { { "id", "r1" }, { "title", "测速直播间" }, { "status", "live" }, { "viewerCount", 77 },
        { "hostId", "h1" }, { "host", { { "nickname", "主播" } } }, { "playUrlFlv", ss(flvUrl) } };
}

void scriptRoom(FakeService& service)
{
    service.setJson("GET", QStringLiteral("/api/v1/rooms/r1/messages"), Json::array());
    service.setJson("GET", QStringLiteral("/api/v1/rooms/r1"), roomJson());
    service.setJson("GET", QStringLiteral("/api/v1/users/h1/following"), Json { { "following", false } });
    service.setJson("GET", QStringLiteral("/api/v1/rooms/r1/rank"), Json::array());
}

QStringList chatFrames(int n)
{
    QStringList frames;
    frames.reserve(n);
    for (int i = 0; i < n; ++i)
        frames << QString::fromStdString(Json { { "type", "chat" }, { "userId", "v" + std::to_string(i % 97) },
            { "nickname", "观众" + std::to_string(i % 97) },
            { "content", "第 " + std::to_string(i) + " 条弹幕，主播好棒" } }
                                             .dump());
    return frames;
}

// From the first frame sent to the last one in the chat panel's model.
std::optional<double> chatOurs(const QStringList& frames)
{
    AppFixture f;
    installFakeMedia(f.registry, &f.owner);
    f.signIn(Json { { "id", "u1" }, { "nickname", "我" } });
    scriptRoom(f.service);
    LiveRoomScreen screen;
    screen.open(Room::fromJson(roomJson()));
    FakeWsSession* s = f.service.waitForSession();
    // An open socket is not enough: the screen must also have asked for the room's earlier
    // messages. This and the pause that follows keep the work of opening the room out of the timed
    // stretch.
    if (!s || !QTest::qWaitFor([&] { return s->isOpen(); }, 5000)
        || !f.service.waitForRequests("GET", QStringLiteral("/api/v1/rooms/r1/messages")))
        return std::nullopt;
    QTest::qWait(200);
    int delivered = 0;
    // Connected after the room has opened, so lines from opening it are not counted. The wait
    // below relies on one `rendered` signal for each line sent; signals that covered several lines
    // would leave it to time out.
    QObject::connect(screen.messages(), &ChatLines::rendered, &screen, [&] { ++delivered; });
    QElapsedTimer clock;
    clock.start();
    for (const QString& frame : frames)
        s->send(frame);
    if (!QTest::qWaitFor([&] { return delivered >= frames.size(); }, 60000))
        return std::nullopt;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Far more lines were sent than the model keeps, so it must end exactly full. A run that ends
    // with any other count is dropped, because its time would stand for different work.
    if (screen.messages()->count() != LiveRoomScreen::maxLines)
        return std::nullopt;
    return ms;
}

// The same frames to a bare QWebSocket that parses each with QJsonDocument.
std::optional<double> chatBare(const QStringList& frames)
{
    FakeService service;
    QWebSocket socket;
    int delivered = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& text) {
        // A frame that doesn't parse to an object isn't counted, so the total falls short and the
        // run fails by timeout instead of giving a flattering time. Nothing is stored or drawn on
        // this side.
        if (QJsonDocument::fromJson(text.toUtf8()).isObject())
            ++delivered;
    });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=t&roomId=r1").arg(service.port())));
    FakeWsSession* s = service.waitForSession();
    // Both ends must be up. The service's session being open doesn't by itself mean the client
    // socket has finished its handshake.
    if (!s || !QTest::qWaitFor([&] { return s->isOpen() && socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return std::nullopt;
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    for (const QString& frame : frames)
        s->send(frame);
    if (!QTest::qWaitFor([&] { return delivered >= frames.size(); }, 60000))
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e6;
}

// The room view drawn while 1000 lines a second arrive: the gaps between
// frames (a gap far above the arrival interval is a frame that stalled).
std::optional<std::vector<double>> chatFrameGaps(int seconds)
{
    AppFixture f;
    installFakeMedia(f.registry, &f.owner);
    f.signIn(Json { { "id", "u1" }, { "nickname", "我" } });
    scriptRoom(f.service);
    QmlHarness h(QSize(1280, 800));
    QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
        { { "requestId", 1 }, { "args", QVariantMap { { "room", QVariant::fromValue(Room::fromJson(roomJson())) } } } });
    if (!page)
        return std::nullopt;
    page->setSize(QSizeF(1280, 800));
    if (!h.show())
        return std::nullopt;
    FakeWsSession* s = f.service.waitForSession();
    if (!s || !QTest::qWaitFor([&] { return s->isOpen(); }, 5000))
        return std::nullopt;
    QTest::qWait(300);
    const QStringList frames = chatFrames(1000);
    std::vector<double> gaps;
    QElapsedTimer sinceFrame;
    // The first frame merely starts the timer, so frames at 0, 16 and 50 ms give the gaps 16 and
    // 34. Naming the view as context runs the handler in the view's thread even if a render thread
    // emits the signal, so `gaps` is filled from one thread.
    const auto drawn = QObject::connect(&h.view(), &QQuickWindow::frameSwapped, &h.view(), [&] {
        if (sinceFrame.isValid())
            gaps.push_back(double(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.start();
    });
    // Ten lines every 10 ms.
    int sent = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    // Ten lines on each of 100 ticks make 1000 lines a second. The index wraps, so the 1000
    // prepared frames start again after about a second. A late tick isn't made up for, so a busy
    // event loop lowers the real rate.
    QObject::connect(&feed, &QTimer::timeout, &feed, [&] {
        for (int k = 0; k < 10; ++k)
            s->send(frames.at(sent++ % frames.size()));
    });
    feed.start(10);
    QTest::qWait(seconds * 1000);
    feed.stop();
    // The handler holds references to `gaps` and `sinceFrame`, which are destroyed before the
    // harness and its window. A frame swapped during the teardown would otherwise write to
    // variables that no longer exist.
    QObject::disconnect(drawn);
    delete page;
    return gaps;
}

void figureChat(int runs)
{
    const QStringList frames = chatFrames(10000);
    Series o, b;
    for (int r = 0; r < runs; ++r) {
        if (auto ms = chatOurs(frames))
            o.add(*ms);
        if (auto ms = chatBare(frames))
            b.add(*ms);
    }
    printLine("chat: 10000 frames to the model", "ms", o, &b);
    Series worst, p95;
    for (int r = 0; r < runs; ++r) {
        if (auto gaps = chatFrameGaps(3); gaps && !gaps->empty()) {
            // The percentile at 1.0 is the largest gap of one run. The line printed later gives
            // the median of these maxima over the runs, and the single worst gap shows up as the
            // upper end of its spread.
            worst.add(bench::percentile(*gaps, 1.0));
            p95.add(bench::percentile(*gaps, 0.95));
        }
    }
    printLine("chat: room frame gap at 1000/s, p95", "ms", p95);
    printLine("chat: room frame gap at 1000/s, max", "ms", worst);
}

// ---- REST ----

void figureRest(int runs)
{
    AppFixture f;
    f.signIn(Json { { "id", "u1" }, { "nickname", "我" } });
    f.service.onJson("GET", QStringLiteral("/api/v1/rooms"), roomsJson(20));
    QNetworkAccessManager nam;
    const int n = 300;
    // Requests go out one after another, each waiting for the answer before it, so this measures
    // latency and not throughput. 300 requests in 90 ms come to 90,000 us / 300 = 300 us each. One
    // bad answer drops the whole run.
    auto ours = [&]() -> std::optional<double> {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i) {
            const Json answer = await(f.api().get(QStringLiteral("/api/v1/rooms")));
            if (!answer.is_object())
                return std::nullopt;
        }
        return double(clock.nsecsElapsed()) / 1e3 / n;
    };
    auto bare = [&]() -> std::optional<double> {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i) {
            QNetworkRequest request(QUrl(f.service.baseUrl() + QStringLiteral("/api/v1/rooms")));
            request.setRawHeader("Authorization", "Bearer tok-123");
            QNetworkReply* reply = nam.get(request);
            // The nested loop returns once the reply has finished, so readAll() gets the complete
            // body. Parsing is inside the timed stretch here, as `ours` also ends with a parsed
            // answer.
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const bool ok = QJsonDocument::fromJson(reply->readAll()).isObject();
            reply->deleteLater();
            if (!ok)
                return std::nullopt;
        }
        return double(clock.nsecsElapsed()) / 1e3 / n;
    };
    // One unmeasured pass each, so that opening connections and other first-use costs don't land
    // in the first sample of either side.
    ours();
    bare();
    Series o, b;
    for (int r = 0; r < runs; ++r) {
        if (auto us = ours())
            o.add(*us);
        if (auto us = bare())
            b.add(*us);
        // Each round makes 600 requests, 300 from each side. Clearing the log keeps later rounds
        // from working with an ever longer one.
        f.service.clearLog();
    }
    printLine("rest: round trip, 20 rooms", "us", o, &b);
}

// ---- first video frame ----

// Child mode: the player plug-in plays `url`; prints the monotonic time of
// the first decoded picture.
int playChild(const QString& url)
{
    // Ends with 0 after the first picture, 1 if none came within 30 seconds and 2 if no player
    // factory was registered. The caller, runChild, goes by the printed line and not by these
    // codes.
    PluginRegistry registry;
    QObject owner;
    registerMediaPlayerLibsPlugin(registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &owner);
    registerMediaPlayerVideoPlugin(registry.registrarForPlugin(PluginNames::mediaPlayerVideo), &owner);
    auto* factory = registry.find<MediaPlayerFactory>();
    if (!factory)
        return 2;
    MediaPlayer* player = factory->createPlayer(&owner);
    player->setMuted(true);
    // Connected before open(), so an early picture can't be missed. The signal tells of a change
    // in either direction, hence the test for the flag being true.
    QObject::connect(player, &MediaPlayer::hasVideoFrameChanged, player, [player] {
        if (!player->hasVideoFrame())
            return;
        // The label must be the one runChild looks for. The flush comes before the exit so that
        // the time reaches the parent at once and the teardown below stays out of the figure.
        std::printf("restored-frame %lld\n", static_cast<long long>(nowNs()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    player->open(url);
    player->play();
    QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
    const int rc = QCoreApplication::exec();
    // The player is released and its pipelines get up to 2 seconds to go down while the registry
    // and the owner still exist, as both are destroyed when this function returns.
    player->release();
    GstMediaPlayer::waitForTeardowns(2000);
    return rc;
}

// gst-launch-1.0 playbin on the same stream: the time its video sink takes
// the first buffer.
std::optional<double> gstLaunchFirstFrame(const QString& url)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    std::optional<qint64> at;
    QByteArray out;
    QObject::connect(&p, &QProcess::readyRead, &p, [&] {
        out += p.readAll();
        // The verbose output names the sink's last-message property when it changes, and "chain"
        // marks a buffer reaching it. The text is searched as a whole because the phrase may be
        // split over two reads; once the time is taken, searching stops.
        if (!at && out.contains("vsink: last-message = chain"))
            at = nowNs();
    });
    const qint64 started = nowNs();
    p.start(QStringLiteral("gst-launch-1.0"),
        { QStringLiteral("-v"), QStringLiteral("playbin"), QStringLiteral("uri=") + url,
            QStringLiteral("video-sink=fakesink name=vsink silent=false sync=true"),
            QStringLiteral("audio-sink=fakesink sync=true") });
    QTest::qWaitFor([&] { return at.has_value() || p.state() == QProcess::NotRunning; }, 30000);
    // The launcher would go on playing, and a live stream has no end to wait for. Nothing after
    // the first buffer matters here, so it is killed outright.
    p.kill();
    p.waitForFinished(3000);
    if (!at)
        return std::nullopt;
    return double(*at - started) / 1e6;
}

// A short HLS stream (VOD playlist) made once with ffmpeg, served from memory.
bool serveHls(FakeService& service, const QString& ffmpeg)
{
    QTemporaryDir dir;
    QProcess p;
    // At 25 frames a second, a key frame every 50 frames falls every 2 seconds, the same as the
    // segment length. Segments can thus be cut where wanted, and 12 seconds give about six.
    // Changing the rate, the key frame interval or the segment time alone would break that match.
    p.start(ffmpeg,
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("testsrc=size=640x360:rate=25"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440"),
            QStringLiteral("-t"), QStringLiteral("12"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("50"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("hls"),
            QStringLiteral("-hls_time"), QStringLiteral("2"), QStringLiteral("-hls_playlist_type"),
            QStringLiteral("vod"), dir.filePath(QStringLiteral("index.m3u8")) });
    // A program that could not be started also makes waitForFinished() return false. The exit code
    // is read after that, since it means nothing before the process has finished.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    for (const QString& name : files) {
        // The playlist refers to its segments by bare file name, so they must be served from the
        // same folder path as the playlist. The contents are read into the replies here, because
        // the temporary folder is gone once this function returns.
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray type = name.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t";
        service.on("GET", QStringLiteral("/hls/") + name, FakeReply::raw(200, file.readAll(), type));
    }
    return true;
}

void figureVideo(int runs)
{
    const QString ffmpeg = LiveFlvSource::ffmpegPath();
    if (ffmpeg.isEmpty()) {
        std::printf("%-34s ffmpeg not found\n", "video");
        ++g_failures;
        return;
    }
    FakeService service;
    if (!serveHls(service, ffmpeg)) {
        std::printf("%-34s could not make the HLS stream\n", "video");
        ++g_failures;
        return;
    }
    LiveFlvSource flv(QSize(640, 360));
    const QString hlsUrl = service.baseUrl() + QStringLiteral("/hls/index.m3u8");
    // Our side of the figure is this same executable started again with --play, so process start
    // counts for it just as it does for gst-launch-1.0.
    const QString self = QCoreApplication::applicationFilePath();
    Home home;
    const QProcessEnvironment env = home.env(service.baseUrl());
    for (const auto& [name, url] : { std::pair { "video: first frame, HLS", hlsUrl },
             std::pair { "video: first frame, live HTTP-FLV", flv.url() } }) {
        // Starts the player once per stream without measuring, so that costs such as building the
        // plug-in registry in the new home folder don't fall on the first sample.
        runChild(self, { QStringLiteral("--play"), url }, env, false);
        Series o, b;
        for (int r = 0; r < runs; ++r) {
            if (auto run = runChild(self, { QStringLiteral("--play"), url }, env, false))
                o.add(run->frameMs);
            if (auto ms = gstLaunchFirstFrame(url))
                b.add(*ms);
        }
        printLine(name, "ms", o, &b);
    }
}

// ---- memory of the live room ----

qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // From "VmRSS:   123456 kB" this drops the 6 characters of the key, trims the rest and takes
    // the first word, 123456. A missing line or an unreadable file gives 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void figureRoomMemory()
{
    LiveFlvSource source(QSize(640, 360));
    if (!source.available()) {
        std::printf("%-34s ffmpeg not found\n", "room-memory");
        ++g_failures;
        return;
    }
    AppFixture f;
    registerMediaPlayerLibsPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &f.owner);
    registerMediaPlayerVideoPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerVideo), &f.owner);
    f.signIn(Json { { "id", "u1" }, { "nickname", "我" } });
    scriptRoom(f.service);
    const Room room = Room::fromJson(roomJson(source.url()));
    QmlHarness h(QSize(1280, 800));
    if (!h.show())
        return;
    // Objects waiting for deleteLater() go first, then malloc_trim() hands freed heap pages back
    // to the system. Without both steps the resident size would include memory that is no longer
    // in use and look like growth.
    auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        return residentKiB();
    };
    const int rounds = 100;
    qint64 baseline = 0;
    Series growth;
    for (int i = 0; i < rounds; ++i) {
        QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
            { { "args", QVariantMap { { "room", QVariant::fromValue(room) } } } });
        if (!page)
            break;
        page->setSize(QSizeF(1280, 800));
        auto* screen = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
        FakeWsSession* ws = f.service.waitForSession(i + 1);
        // The room counts as opened when its chat socket is open and its player has shown a
        // picture. A round that fails this leaves the loop before the last one, so `growth` stays
        // empty and the line is reported as failed.
        const bool ok = screen && ws && QTest::qWaitFor([&] { return ws->isOpen(); }, 5000)
            && QTest::qWaitFor([&] { return screen->player() && screen->player()->hasVideoFrame(); }, 15000);
        h.waitForFrame();
        delete page;
        // Pipelines and stream connections end some time after the page is deleted. Waiting for
        // both to reach zero keeps one round's remains out of the next round and out of the memory
        // readings.
        QTest::qWaitFor([&] { return GstMediaPlayer::pipelinesAlive() == 0 && source.viewers() == 0; }, 10000);
        if (!ok)
            break;
        // The first five rounds fill caches that are kept on purpose, so the baseline is taken
        // after them. That leaves 95 rounds: growth of 950 KiB over them prints as 10.0 KiB for
        // each open and close.
        if (i == 4)
            baseline = settle();
        if (i == rounds - 1)
            growth.add(double(settle() - baseline) / (rounds - 5));
    }
    printLine("room: RSS growth per open+close", "KiB", growth);

    // 10 000 chat lines into an open room: what stays is the 200-line window.
    QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
        { { "args", QVariantMap { { "room", QVariant::fromValue(Room::fromJson(roomJson())) } } } });
    Series chatGrowth;
    if (page) {
        page->setSize(QSizeF(1280, 800));
        auto* screen = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
        FakeWsSession* ws = f.service.waitForSession(rounds + 1);
        if (screen && ws && QTest::qWaitFor([&] { return ws->isOpen(); }, 5000)) {
            const QStringList frames = chatFrames(10000);
            // Fills the window of kept lines before the first reading, so that memory the full
            // window needs anyway isn't taken for growth.
            for (int k = 0; k < 1000; ++k)
                ws->send(frames.at(k));
            QTest::qWaitFor([&] { return screen->messages()->count() == LiveRoomScreen::maxLines; }, 10000);
            h.waitForFrame();
            const qint64 before = settle();
            int delivered = 0;
            QObject::connect(screen->messages(), &ChatLines::rendered, screen, [&] { ++delivered; });
            for (int k = 0; k < frames.size(); ++k) {
                ws->send(frames.at(k));
                if (k % 100 == 99) // let the view draw as lines arrive
                    QTest::qWaitFor([&] { return delivered > k - 50; }, 5000);
            }
            QTest::qWaitFor([&] { return delivered >= frames.size(); }, 30000);
            h.waitForFrame();
            // This is the total growth in KiB for the whole batch, not a value per line. Like the
            // figure above it is a single sample, and the --runs option has no effect on it.
            chatGrowth.add(double(settle() - before));
        }
        delete page;
    }
    printLine("room: RSS growth after 10000 lines", "KiB", chatGrowth);
}

// ---- home feed ----

struct FeedFigures {
    double buildMs = 0;
    std::vector<double> frames;
};

// The home feed answered with `count` rooms (the client keeps its page of 50):
// from the answer's release to the first frame that shows the rooms, then
// scrolled to the end a step a frame.
std::optional<FeedFigures> feedOurs(int count)
{
    AppFixture f;
    f.signIn(Json { { "id", "me" }, { "nickname", "我" }, { "role", "user" } });
    f.service.onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 0 } });
    f.service.onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 0 } });
    f.service.onJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    // The answer is held back until releaseHeld(), so the window can start up and settle first and
    // the clock covers just the way from answer to picture.
    f.service.on("GET", QStringLiteral("/api/v1/rooms"), FakeReply::json(roomsJson(count)).hold());
    QQuickView view;
    view.engine()->addImportPath(corvaneQmlImportPath());
    view.resize(1280, 800);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(LiveApp::rootUrl()));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || !f.service.waitForRequests("GET", QStringLiteral("/api/v1/rooms")))
        return std::nullopt;
    QTest::qWait(200);
    QQuickItem* scroller = nullptr;
    // The assignment inside the test is intended: the search is repeated until it finds the item,
    // and the pointer found is then kept in `scroller`.
    if (!QTest::qWaitFor(
            [&] { return (scroller = QmlHarness::findItem(view.contentItem(), QStringLiteral("feedScroller"))); },
            5000))
        return std::nullopt;
    QQuickItem* grid = QmlHarness::findItem(view.contentItem(), QStringLiteral("roomGrid"));
    FeedFigures out;
    QElapsedTimer clock;
    bool drawn = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        // The grid counts as shown once it is visible and has a height. If it wasn't found above,
        // `drawn` stays false and the run ends by timeout without a result.
        if (!drawn && grid && grid->isVisible() && grid->height() > 0) {
            drawn = true;
            out.buildMs = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    clock.start();
    f.service.releaseHeld();
    if (!QTest::qWaitFor([&] { return drawn; }, 30000))
        return std::nullopt;
    // Gives work left over from the first picture time to finish, so it doesn't slow the first
    // frames of the scroll.
    QTest::qWait(300);
    out.frames = bench::scrollToEnd(view, scroller);
    if (out.frames.empty())
        return std::nullopt;
    return out;
}

// The baseline: 50 cards in a bare Grid inside a Flickable, of the same
// size, after parsing the same answer with QJsonDocument.
std::optional<FeedFigures> feedBare(int count)
{
    // Serialised before the clock starts. The baseline gets the answer from memory, so its time
    // holds the parsing and the drawing but no network transfer, which our side does include.
    const QByteArray answer = QByteArray::fromStdString(roomsJson(count).dump());
    QQuickView view;
    view.resize(1280, 800);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(R"(
import QtQuick
import QtQuick.Controls
Flickable {
    objectName: "bareFeed"
    property var rooms: []
    contentWidth: width
    contentHeight: grid.height + 40
    ScrollBar.vertical: ScrollBar {}
    Grid {
        id: grid
        x: 16; y: 20
        width: parent.width - 32
        columns: 4
        columnSpacing: 12
        rowSpacing: 14
        Repeater {
            model: rooms
            delegate: Rectangle {
                required property var modelData
                width: (grid.width - 36) / 4
                height: width * 3 / 4 + 56
                radius: 16
                color: "#FFFFFF"
                border.color: "#E6E9F0"
                Rectangle { width: parent.width; height: parent.width * 3 / 4; radius: 16; color: "#D8C8F0" }
                Text { x: 10; y: parent.width * 3 / 4 + 8; text: modelData.title; font.bold: true; font.pixelSize: 14 }
                Text { x: 10; y: parent.width * 3 / 4 + 30; text: modelData.nickname; color: "#8A90A0"; font.pixelSize: 12 }
            }
        }
    }
})",
        QUrl());
    auto* feed = qobject_cast<QQuickItem*>(component.create());
    if (!feed)
        return std::nullopt;
    // This places the feed in the window but doesn't make the window its owner, which is why it is
    // deleted by hand after the scroll.
    feed->setParentItem(view.contentItem());
    feed->setSize(view.size());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return std::nullopt;
    QTest::qWait(200);
    FeedFigures out;
    QElapsedTimer clock;
    bool applied = false;
    bool drawn = false;
    // The window may already be drawing its empty feed, and those frames don't count. `applied` is
    // set after the rooms have been handed over, so the time is taken at a swap seen after that.
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (applied && !drawn) {
            drawn = true;
            out.buildMs = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    clock.start();
    const QJsonArray items = QJsonDocument::fromJson(answer).object().value(QStringLiteral("items")).toArray();
    QVariantList rooms;
    // The whole answer is parsed, but at most 50 rooms become cards: for 5000 rooms the two sides
    // differ from the 50-room case in reading, not in the number of cards. A shorter answer simply
    // gives fewer.
    for (qsizetype i = 0; i < std::min<qsizetype>(50, items.size()); ++i) {
        const QJsonObject r = items.at(i).toObject();
        rooms << QVariantMap { { QStringLiteral("title"), r.value(QStringLiteral("title")).toString() },
            { QStringLiteral("nickname"), r.value(QStringLiteral("host")).toObject().value(QStringLiteral("nickname")).toString() } };
    }
    feed->setProperty("rooms", rooms);
    applied = true;
    if (!QTest::qWaitFor([&] { return drawn; }, 30000))
        return std::nullopt;
    QTest::qWait(300);
    out.frames = bench::scrollToEnd(view, feed);
    delete feed;
    if (out.frames.empty())
        return std::nullopt;
    return out;
}

void figureFeed(int runs)
{
    // 5 000 rooms; 50 (one page) shows what the list itself costs apart
    // from reading a long answer.
    for (const int count : { 5000, 50 }) {
        // Each run is first reduced to its own 95th percentile and its own maximum, and the report
        // then takes medians over the runs. One run with a bad stall thus shows in the spread
        // without setting the middle value.
        Series oBuild, bBuild, oP95, bP95, oMax, bMax;
        for (int r = 0; r < runs; ++r) {
            if (auto o = feedOurs(count)) {
                oBuild.add(o->buildMs);
                oP95.add(bench::percentile(o->frames, 0.95));
                oMax.add(bench::percentile(o->frames, 1.0));
            }
            if (auto b = feedBare(count)) {
                bBuild.add(b->buildMs);
                bP95.add(bench::percentile(b->frames, 0.95));
                bMax.add(bench::percentile(b->frames, 1.0));
            }
        }
        const QByteArray prefix = "feed: " + QByteArray::number(count) + " rooms, ";
        printLine(prefix + "answer to frame", "ms", oBuild, &bBuild);
        printLine(prefix + "scroll frame p95", "ms", oP95, &bP95);
        printLine(prefix + "scroll frame max", "ms", oMax, &bMax);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Runs per figure (default 5)."), QStringLiteral("n"),
        QStringLiteral("5") });
    parser.addOption({ QStringLiteral("play"), QStringLiteral("Child mode: play a stream."), QStringLiteral("url") });
    parser.addPositionalArgument(QStringLiteral("figure"),
        QStringLiteral("start, memory, chat, rest, video, room-memory, feed (default all)."));
    // Ends the process itself on --help or an unknown option, so the code below sees a valid
    // command line.
    parser.process(app);
    // Handled before the header is printed, so the child's output holds little more than the line
    // its parent is waiting for.
    if (parser.isSet(QStringLiteral("play")))
        return playChild(parser.value(QStringLiteral("play")));
    AppTheme::applyApplicationFont();
    // Text that isn't a number reads as 0, so "abc", "0" and "-3" all mean one run.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    QStringList wanted = parser.positionalArguments();
    if (wanted.isEmpty())
        wanted = { QStringLiteral("start"), QStringLiteral("memory"), QStringLiteral("chat"), QStringLiteral("rest"),
            QStringLiteral("video"), QStringLiteral("room-memory"), QStringLiteral("feed") };
    printHeader();
    // Figures run in the order given, and one named twice runs twice.
    for (const QString& figure : wanted) {
        if (figure == QLatin1String("start"))
            figureStart(runs);
        else if (figure == QLatin1String("memory"))
            figureMemory(runs);
        else if (figure == QLatin1String("chat"))
            figureChat(runs);
        else if (figure == QLatin1String("rest"))
            figureRest(runs);
        else if (figure == QLatin1String("video"))
            figureVideo(runs);
        else if (figure == QLatin1String("room-memory"))
            figureRoomMemory();
        else if (figure == QLatin1String("feed"))
            figureFeed(runs);
        else {
            // A misspelt name goes to standard error, apart from the table, and the remaining
            // figures still run; the exit code then tells that something was left out.
            std::fprintf(stderr, "unknown figure: %s\n", qPrintable(figure));
            ++g_failures;
        }
    }
    return g_failures ? 1 : 0;
}
