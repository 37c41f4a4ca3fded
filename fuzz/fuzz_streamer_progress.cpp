// ffmpeg's progress report, one key=value line after the other, as the
// broadcaster reads its child's output. Whatever the child writes, the
// published rates stay whole, non-negative numbers.
#include "fuzz_support.h"

#include "streamer_service.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamerService streamer;
    for (const QString& line : fuzz::lines(data, size)) {
        streamer._parseProgressLine(line);
        if (streamer.fps() < 0 || streamer.bitrateKbps() < 0) {
            std::fprintf(stderr, "negative rate: %d fps, %d kbit/s\n", streamer.fps(), streamer.bitrateKbps());
            std::abort();
        }
    }
    return 0;
}
