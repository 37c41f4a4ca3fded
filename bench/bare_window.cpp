// corvane-bench-bare-window: the baseline of the start and memory figures.
// A Qt Quick window with one line of text, drawn by the same Qt with the same
// renderer as the client. Like the client under CORVANE_REPORT_FRAMES, it
// prints the monotonic time of its first frame ("first-frame" and, since it
// has no session to restore, "restored-frame" at the same moment).
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <atomic>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0xF6, 0xF8, 0xFC));
    view.resize(1280, 800);
    if (qEnvironmentVariableIsSet("CORVANE_REPORT_FRAMES")) {
        static std::atomic<bool> first { true };
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [] {
            if (!first.exchange(false)) {
                return;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch()).count();
            std::printf("first-frame %lld\nrestored-frame %lld\n", static_cast<long long>(ns),
                static_cast<long long>(ns));
            std::fflush(stdout);
        }, Qt::DirectConnection);
    }
    QQmlComponent component(view.engine());
    component.setData(R"(
import QtQuick
Rectangle {
    color: "#F6F8FC"
    Text { anchors.centerIn: parent; text: "Velmora文化"; font.pixelSize: 24 }
})",
        QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root)
        return 1;
    view.setContent(QUrl(), &component, root);
    view.show();
    return app.exec();
}
