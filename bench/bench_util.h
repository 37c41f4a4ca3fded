#pragma once
// Small pieces shared by the benchmark programs.
#include <QElapsedTimer>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <vector>

namespace bench {

// The value at fraction p (0..1) of the sorted values; 0 for none.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Scrolls a Flickable one step a frame to the end; each frame's time, from
// the step to the frame that shows it. Empty when the end is not reached.
inline std::vector<double> scrollToEnd(QQuickWindow& view, QQuickItem* list, qreal stepPx = 120)
{
    std::vector<double> frames;
    bool done = false;
    QElapsedTimer frame;
    auto step = [&] {
        const qreal end
            = list->property("contentHeight").toReal() + list->property("originY").toReal() - list->height();
        const qreal y = list->property("contentY").toReal();
        if (y >= end - 0.5) {
            done = true;
            return;
        }
        frame.start();
        list->setProperty("contentY", std::min(end, y + stepPx));
    };
    const QMetaObject::Connection drawn = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (done)
            return;
        if (frame.isValid())
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        step();
    });
    step();
    const bool reached = QTest::qWaitFor([&] { return done; }, 120000);
    QObject::disconnect(drawn);
    return reached ? frames : std::vector<double>();
}

} // namespace bench
