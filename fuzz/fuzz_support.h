#pragma once
// What every fuzz target shares: one QCoreApplication for the process (Qt
// objects and timers need it) and a way to drain the events an iteration
// posted, so nothing queued piles up across iterations.
#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "corvane-fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// Runs what is already queued (deferred deletions included), without waiting.
inline void drainEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The input as UTF-8 text, one frame (or line) per line: targets that take a
// sequence see how each piece changes what the next one meets.
inline QStringList lines(const uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
}

} // namespace fuzz
