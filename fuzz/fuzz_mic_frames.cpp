// Frames of the co-host connection, one per line, handed to the co-host
// service as its socket would, with a scripted WebRTC engine behind it:
// seat lists, peer-to-peer offers/answers/candidates, SFU replies, errors.
#include "fuzz_support.h"

#include "fake_webrtc.h"
#include "mic_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FakeEngine engine;
    {
        MicService mic(QStringLiteral("1001"), QStringLiteral("10001"), QStringLiteral("token"), &engine);
        mic.setConsumeRetryDelay(std::chrono::milliseconds(0));
        mic.setSfuConnectTimeout(std::chrono::milliseconds(0));
        for (const QString& frame : fuzz::lines(data, size)) {
            mic._onData(frame);
            // Work the frame queued (scripted engine answers, deferred deletes).
            fuzz::drainEvents();
        }
        mic.dispose();
    }
    fuzz::drainEvents();
    return 0;
}
