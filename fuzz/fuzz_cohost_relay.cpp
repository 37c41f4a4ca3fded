// corvane-local's side of co-host signalling: the description and candidate
// a seated user sends are rebuilt before they are relayed, and a media
// toggle names its kind. What is rebuilt holds only the parts a peer
// connection reads, within their limits.
#include "fuzz_support.h"

#include "co_host.h"
#include "realtime.h"

#include <cstdio>
#include <cstdlib>

using localsvc::CoHost;
using localsvc::Json;
using localsvc::RealtimeHub;

namespace {
[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Json message = Json::parse(data, data + size, nullptr, false);
    if (message.is_discarded())
        return 0;
    const Json& sdp = message.is_object() && message.contains("sdp") ? message["sdp"] : message;
    const Json& candidate = message.is_object() && message.contains("candidate") ? message["candidate"] : message;
    if (const auto clean = RealtimeHub::cleanSdp(sdp)) {
        if (!clean->is_object() || clean->size() != 2 || !clean->contains("sdp") || !clean->at("sdp").is_string())
            finding("rebuilt description has other parts");
        (void)clean->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (const auto clean = RealtimeHub::cleanCandidate(candidate)) {
        if (!clean->is_object() || clean->size() > 3 || !clean->contains("candidate") || !clean->at("candidate").is_string())
            finding("rebuilt candidate has other parts");
        (void)clean->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (message.is_object() && message.contains("kind"))
        (void)CoHost::mediaOf(message["kind"]);
    return 0;
}
