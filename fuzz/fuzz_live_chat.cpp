// Text frames of a room's chat channel, one per line, handed to the channel
// as its socket would. A malformed frame must publish nothing and throw
// nothing; what is published is read the way the chat view reads it.
#include "fuzz_support.h"

#include "live_chat.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LiveChat chat(QStringLiteral("1001"), QStringLiteral("token"));
    QObject::connect(&chat, &LiveChat::messages, [](const ChatMessage& m) {
        (void)m.nicknameText();
        (void)m.giftNameText();
        (void)m.giftCountOrZero();
        (void)m.isGift();
        (void)m.isSystem();
        (void)m.content.size();
    });
    QObject::connect(&chat, &LiveChat::presence, [](int viewers) {
        if (viewers < 0) {
            std::fprintf(stderr, "negative viewer count %d\n", viewers);
            std::abort();
        }
    });
    for (const QString& frame : fuzz::lines(data, size))
        chat._handleFrame(frame);
    return 0;
}
