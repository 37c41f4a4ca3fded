// The client's folders depend downward only: a feature (account, feed, room,
// cohost, hosting, messages, wallet, profile) uses `ui` and `base`, and of
// another feature only what it publishes; `ui` uses `base`; `base` uses
// nothing of the app above it. The root (process start, router) and the host
// program may use everything App publishes; the plug-ins see only the
// platform interfaces. This test reads every include of src/ and names each
// one that breaks the rule.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSet<QString> features { "account", "feed", "room", "cohost", "hosting", "messages", "wallet", "profile" };

// What a feature offers the others: the session, and the direct-message
// channel the home shell owns.
const QHash<QString, QString> published {
    { "auth_state.h", "account" },
    { "dm_service.h", "messages" },
};

// The platform interfaces the plug-ins implement, and what those include.
const QSet<QString> platformInterfaces { "facilities.h", "plugin_registry.h", "webrtc_engine.h", "json.h" };

// The layer of a file under src/: "app/base", "app/room", "app/." (the
// root), "plugins", "host", or "" for what is not checked.
QString layerOf(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.first() == QLatin1String("app"))
        return parts.size() > 2 ? QStringLiteral("app/") + parts[1] : QStringLiteral("app/.");
    if (parts.first() == QLatin1String("plugins") || parts.first() == QLatin1String("host"))
        return parts.first();
    return {};
}

bool allowed(const QString& from, const QString& to, const QString& header)
{
    if (from == to)
        return true;
    const QString toFolder = to.section(QLatin1Char('/'), 1);
    const bool publishedHeader = published.value(header) == toFolder;
    if (from == QLatin1String("plugins"))
        return to == QLatin1String("app/base") && platformInterfaces.contains(header);
    if (from == QLatin1String("host"))
        return to == QLatin1String("plugins") || to == QLatin1String("app/.") || to == QLatin1String("app/base")
            || to == QLatin1String("app/ui") || publishedHeader;
    if (!to.startsWith(QLatin1String("app/")))
        return false; // App never reaches into the host or the plug-ins
    const QString fromFolder = from.section(QLatin1Char('/'), 1);
    if (fromFolder == QLatin1String("."))
        return true;
    if (fromFolder == QLatin1String("base"))
        return false;
    if (fromFolder == QLatin1String("ui"))
        return toFolder == QLatin1String("base");
    if (features.contains(fromFolder))
        return toFolder == QLatin1String("base") || toFolder == QLatin1String("ui") || publishedHeader;
    return false; // a folder nobody placed in the layers
}

// Every include of a C++ file under `srcRoot` that breaks the layers, as
// "file: header (from → to)". Headers are found by file name, as the build
// finds them; names the tree does not hold (Qt's, generated ones) are left out.
QStringList violations(const QString& srcRoot)
{
    const QDir root(srcRoot);
    QHash<QString, QString> layerOfHeader;
    QStringList files;
    QDirIterator it(srcRoot, { "*.h", "*.cpp" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        const QString layer = layerOf(path);
        if (layer.isEmpty())
            continue;
        files << path;
        if (path.endsWith(QLatin1String(".h")))
            layerOfHeader.insert(QFileInfo(path).fileName(), layer);
    }
    files.sort();
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
        QRegularExpression::MultilineOption);
    QStringList out;
    for (const QString& path : std::as_const(files)) {
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QString from = layerOf(path);
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString header = QFileInfo(m.next().captured(1)).fileName();
            const auto to = layerOfHeader.constFind(header);
            if (to != layerOfHeader.cend() && !allowed(from, *to, header))
                out << QStringLiteral("%1: %2 (%3 → %4)").arg(path, header, from, *to);
        }
    }
    return out;
}

bool write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void theTreeFollowsTheLayers()
    {
        const QStringList found = violations(QStringLiteral(CORVANE_SOURCE_DIR "/src"));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("\n") + found.join(QLatin1Char('\n'))));
    }

    // A small tree with one header per layer and one planted include.
    void plantedIncludes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("breaks");
        QTest::newRow("base uses base") << "app/base/api.cpp" << "json.h" << false;
        QTest::newRow("base reaches up to ui") << "app/base/api.cpp" << "theme.h" << true;
        QTest::newRow("base reaches up to a feature") << "app/base/api.cpp" << "live_chat.h" << true;
        QTest::newRow("base reaches up to the session") << "app/base/api.cpp" << "auth_state.h" << true;
        QTest::newRow("ui uses base") << "app/ui/theme.cpp" << "json.h" << false;
        QTest::newRow("ui reaches up to a feature") << "app/ui/theme.cpp" << "live_chat.h" << true;
        QTest::newRow("a feature uses base and ui") << "app/feed/home.cpp" << "theme.h" << false;
        QTest::newRow("a feature uses what another publishes") << "app/feed/home.cpp" << "auth_state.h" << false;
        QTest::newRow("a feature reaches into another") << "app/feed/home.cpp" << "live_chat.h" << true;
        QTest::newRow("a feature reaches into the root") << "app/feed/home.cpp" << "live_app.h" << true;
        QTest::newRow("App reaches into a plug-in") << "app/room/live_chat.cpp" << "player_plugin.h" << true;
        QTest::newRow("the root uses a feature") << "app/live_app.cpp" << "live_chat.h" << false;
        QTest::newRow("a plug-in uses a platform interface") << "plugins/player_plugin.cpp" << "facilities.h" << false;
        QTest::newRow("a plug-in reaches into base") << "plugins/player_plugin.cpp" << "json_read.h" << true;
        QTest::newRow("a plug-in reaches into a feature") << "plugins/player_plugin.cpp" << "live_chat.h" << true;
        QTest::newRow("the host uses the root and plug-ins") << "host/main.cpp" << "player_plugin.h" << false;
        QTest::newRow("the host reaches into a feature") << "host/main.cpp" << "live_chat.h" << true;
        QTest::newRow("a header Qt provides") << "app/base/api.cpp" << "qqml.h" << false;
    }
    void plantedIncludes()
    {
        QFETCH(QString, file);
        QFETCH(QString, header);
        QFETCH(bool, breaks);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QStringList layout { "app/base/json.h", "app/base/json_read.h", "app/base/facilities.h", "app/base/api.cpp",
            "app/ui/theme.h", "app/ui/theme.cpp", "app/account/auth_state.h", "app/room/live_chat.h",
            "app/room/live_chat.cpp", "app/feed/home.cpp", "app/live_app.h", "app/live_app.cpp",
            "plugins/player_plugin.h", "plugins/player_plugin.cpp", "host/main.cpp" };
        for (const QString& path : layout)
            QVERIFY(write(tree.filePath(path), "#pragma once\n"));
        QVERIFY(write(tree.filePath(file), "#include <QObject>\n#include \"" + header.toUtf8() + "\"\n"));
        const QStringList found = violations(tree.path());
        QCOMPARE(found.size(), breaks ? 1 : 0);
        if (breaks)
            QVERIFY2(found.first().startsWith(file + QStringLiteral(": ") + header), qPrintable(found.first()));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"
