// corvane-screenshots: renders named scenes of the client into PNG files.
//   corvane-screenshots [--out DIR] [--list] [scene ...]
// Run it on a display with a hardware-style scene graph (xcb under Xvfb) so
// shadows and layer effects are drawn; scripts/screenshot does that.
#include "qml_harness.h"
#include "scene.h"
#include "theme.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

using namespace screenshots;

namespace {

// Renders each wanted scene in a fixture and window of its own. runScene() calls the scene's
// function, looks for a reported error, waits for the window to settle and saves the grabbed
// picture under the scene's name plus ".png". main() takes the scenes from scenes(), by name or
// all of them, and turns the count of failures into the exit code: 1 when a scene failed or was
// unknown, 2 when the folder could not be made, and 0 otherwise.
bool runScene(const std::string& name, const SceneFunction& fn, const QDir& out)
{
    // Lives outside the block below, so warnings raised while the view and the fixture are torn
    // down are collected too.
    QmlWarningGuard guard;
    bool ok = true;
    QString problem;
    {
        AppFixture fixture; // outlives the view: the view's QML reaches into it
        QQuickView view;
        view.setColor(QColor(0xF6, 0xF8, 0xFC));
        view.resize(1280, 800);
        Scene scene(fixture, view);
        fn(scene);
        // A scene function's only way to report failure is error(). It is checked first, so no
        // picture of a half-built scene is saved.
        if (!scene.error().isEmpty()) {
            ok = false;
            problem = scene.error();
        } else if (!scene.settle()) {
            ok = false;
            problem = QStringLiteral("the window did not settle");
        } else {
            const QImage image = view.grabWindow();
            const QString file = out.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
            if (image.isNull() || !image.save(file)) {
                ok = false;
                problem = QStringLiteral("could not grab or save %1").arg(file);
            } else {
                std::printf("%s\n", qPrintable(file));
            }
        }
    }
    // Warnings are printed but leave ok as it is, so a scene with warnings still counts as done.
    for (const QString& warning : guard.warnings())
        std::fprintf(stderr, "[%s] warning: %s\n", name.c_str(), qPrintable(warning));
    if (!ok)
        std::fprintf(stderr, "[%s] failed: %s\n", name.c_str(), qPrintable(problem));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-screenshots"));
    AppTheme::applyApplicationFont(); // as the client does at start

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders named scenes of the client into PNG files."));
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
        QStringLiteral("dir"), QStringLiteral("screenshots"));
    QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the scenes and exit."));
    parser.addOption(outOption);
    parser.addOption(listOption);
    parser.addPositionalArgument(QStringLiteral("scene"), QStringLiteral("Scenes to render (default: all)."));
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    if (parser.isSet(listOption)) {
        for (const auto& [name, fn] : scenes())
            std::printf("%s\n", name.c_str());
        return 0;
    }

    QDir out(parser.value(outOption));
    // Makes missing parent folders too, and succeeds if the folder is already there.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 2;
    }

    QStringList wanted = parser.positionalArguments();
    int failures = 0;
    if (wanted.isEmpty()) {
        for (const auto& [name, fn] : scenes())
            failures += runScene(name, fn, out) ? 0 : 1;
    } else {
        for (const QString& name : wanted) {
            auto it = scenes().find(name.toStdString());
            if (it == scenes().end()) {
                std::fprintf(stderr, "unknown scene: %s (see --list)\n", qPrintable(name));
                // An unknown name does not stop the run: one good name and one unknown give one
                // picture and exit code 1.
                ++failures;
                continue;
            }
            failures += runScene(it->first, it->second, out) ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}
