// corvane-local: runs the local stand-in of the service until interrupted.
#include "demo_broadcast.h"
#include "local_service.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to end 1 and the event loop watches end 0. It is global because a
// signal handler is given nothing but the signal's number.
int signalPipe[2] = { -1, -1 };

// Only write() is called because it is allowed inside a signal handler; Qt's functions are not.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-local"));

    localsvc::ServiceConfig config;
    QString error;
    bool help = false;
    // Bad arguments end with code 2, a failure to start with code 1.
    if (!localsvc::ServiceConfig::parse(QCoreApplication::arguments(), config, error, help)) {
        std::fprintf(
            stderr, "corvane-local: %s\n\n%s", qPrintable(error), qPrintable(localsvc::ServiceConfig::usage()));
        return 2;
    }
    if (help) {
        std::fputs(qPrintable(localsvc::ServiceConfig::usage()), stdout);
        return 0;
    }

    // Declared before the broadcast, which uses its store and so must go first.
    localsvc::LocalService service(config);
    try {
        service.open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-local: %s\n", e.what());
        return 1;
    }
    const quint16 port = service.listen();
    if (port == 0) {
        std::fprintf(stderr, "corvane-local: cannot listen on 127.0.0.1:%u (is another service running?)\n",
            unsigned(config.port));
        return 1;
    }
    std::printf("corvane-local listening on http://127.0.0.1:%u\n", unsigned(port));
    std::printf("corvane-local data: %s\n", qPrintable(config.dataDir));
    // Output to a pipe is buffered, so without the flush a script waiting for the address would
    // not see it.
    std::fflush(stdout);

    std::unique_ptr<localsvc::DemoBroadcast> broadcast;
    // Without an RTMP address there is nowhere to push to, so the demo is skipped.
    if (config.demoBroadcast && !config.rtmpBase.isEmpty()) {
        broadcast = std::make_unique<localsvc::DemoBroadcast>(config, service.store());
        broadcast->start();
    }

    // SIGINT and SIGTERM end the event loop, so the demo broadcast and the
    // database close properly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        // The handlers are installed only once the socket pair and its notifier exist. If the pair
        // fails, the signals keep their default effect.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    const int code = app.exec();
    // Ends the broadcast while the service is still whole.
    broadcast.reset();
    return code;
}
