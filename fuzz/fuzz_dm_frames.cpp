// Text frames of the direct-message channel, one per line. Malformed frames
// are dropped without notice; nothing may escape.
#include "fuzz_support.h"

#include "dm_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DirectMessageService dm(QStringLiteral("token"));
    QObject::connect(&dm, &DirectMessageService::messages, [](const DirectMessage& m) { (void)m; });
    for (const QString& frame : fuzz::lines(data, size))
        dm.handleFrame(frame);
    return 0;
}
