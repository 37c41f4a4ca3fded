// A REST reply as the client's request path meets it once it has arrived
// whole: its status, its Content-Type and its body bytes. Decoding may fail
// with DecodingError and the answer with ApiException; nothing else may
// escape, and the message an error reply yields stays bounded.
#include "fuzz_support.h"

#include "api.h"
#include "json_read.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int status = in.ConsumeIntegralInRange(100, 599);
    const std::string contentType = in.ConsumeRandomLengthString(96);
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray header = QByteArray::fromStdString(contentType);
    const QByteArray body = QByteArray::fromStdString(rest);

    const QByteArray charset = ApiClient::decodeCharsetName(header);
    if (charset != "utf-8" && charset != "latin1" && charset != "us-ascii") {
        std::fprintf(stderr, "unexpected charset name\n");
        std::abort();
    }
    try {
        const Json answer = ApiClient::answerOf(status, ApiClient::parseBody(ApiClient::decodeBody(body, header)));
        (void)answer;
    } catch (const DecodingError&) {
    } catch (const ApiException& e) {
        // What the user is shown: never more than the clipped text and its ellipsis.
        if (e.message.size() > jr::maxTextLength + 1) {
            std::fprintf(stderr, "error message of %lld units\n", static_cast<long long>(e.message.size()));
            std::abort();
        }
    }
    return 0;
}
