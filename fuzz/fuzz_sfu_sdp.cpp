// The co-host link's SDP and ICE handling on the SFU path: what the client
// takes from the service's transport and consumer replies and from the
// engine's local description. The first byte picks the function; then come
// a JSON text, a second JSON text and an SDP text (length-prefixed pieces).
#include "fuzz_support.h"

#include "json.h"
#include "mediasoup_client.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    const Json first = parseJsonLimited(in.ConsumeRandomLengthString(4096));
    const Json second = parseJsonLimited(in.ConsumeRandomLengthString(4096));
    const std::string sdpBytes = in.ConsumeRemainingBytesAsString();
    const QString sdp = QString::fromUtf8(sdpBytes.data(), qsizetype(sdpBytes.size()));
    // A reply that did not parse reaches these as null, like a missing member.
    const Json a = first.is_discarded() ? Json() : first;
    const Json b = second.is_discarded() ? Json() : second;

    switch (pick % 5) {
    case 0:
        (void)MediasoupClient::_fingerprintFromSdp(sdp);
        break;
    case 1:
        (void)MediasoupClient::_dtlsParams(a, sdp).dump();
        break;
    case 2:
        (void)MediasoupClient::_toMediasoupRtpParams(a).dump();
        break;
    case 3: {
        SfuTransport transport;
        if (b.is_object()) {
            transport.iceParameters = b.contains("iceParameters") ? b["iceParameters"] : Json::object();
            transport.dtlsParameters = b.contains("dtlsParameters") ? b["dtlsParameters"] : Json::object();
        }
        const QString kind = (pick & 0x80) ? QStringLiteral("video") : QStringLiteral("audio");
        (void)MediasoupClient::_consumeOfferSdp(a, kind, transport);
        break;
    }
    case 4: {
        const RtcConfiguration config = MediasoupClient::configurationFrom(a);
        (void)config;
        break;
    }
    }
    return 0;
}
