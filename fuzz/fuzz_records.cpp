// Every record reader of the client, fed a JSON text read the way replies,
// frames and saved files are read. The first byte picks the reader; the rest
// is the text. A reader may only fail with JsonKindError: anything else that
// escapes (or any sanitizer report) is a finding.
#include "fuzz_support.h"

#include "json.h"
#include "json_read.h"
#include "live_chat.h"
#include "local_store.h"
#include "models.h"
#include "streaming_api.h"
#include "user.h"
#include "wallet_api.h"

#include <cstdint>
#include <functional>
#include <string>

namespace {

template <typename T> void readRecord(const Json& value)
{
    if (value.is_array()) {
        const QList<T> list = recordsFromJson<T>(value);
        (void)list;
    } else {
        const T record = T::fromJson(value);
        (void)record;
    }
}

// The shared readers, over every member of an object (or the value itself
// wrapped in one).
void readMembers(const Json& value)
{
    Json obj = value.is_object() ? value : Json { { "v", value } };
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string key = it.key();
        const char* k = key.c_str();
        auto guarded = [](const auto& read) {
            try {
                read();
            } catch (const JsonKindError&) {
            }
        };
        guarded([&] { (void)jr::text(obj, k, QStringLiteral("x")); });
        guarded([&] { (void)jr::textOrNone(obj, k); });
        guarded([&] { (void)jr::textForm(obj, k, QString()); });
        guarded([&] { (void)jr::textFormOrNone(obj, k); });
        guarded([&] { (void)jr::integer(obj, k); });
        // integerOf is for numbers only: every caller checks the kind first.
        if (it->is_number())
            (void)jr::integerOf(*it);
        guarded([&] { (void)jr::flag(obj, k); });
        guarded([&] { (void)jr::time(obj, k); });
        guarded([&] { jr::expectNumber(obj, k); });
        guarded([&] { jr::expectText(obj, k); });
        guarded([&] { (void)User::lenientInteger(&*it); });
        if (it->is_string()) {
            const QString text = qs(it->get_ref<const std::string&>());
            (void)jr::clipText(text, 16);
            (void)parseIsoDateTime(text);
        }
    }
    (void)jsonTextForm(value);
    (void)jsonToVariant(value);
    (void)variantToJson(jsonToVariant(value));
}

using Reader = std::function<void(const Json&)>;

const Reader readers[] = {
    readRecord<Room>,
    readRecord<Gift>,
    readRecord<MicSeat>,
    readRecord<Conversation>,
    readRecord<DirectMessage>,
    readRecord<AppNotification>,
    readRecord<FollowingUser>,
    readRecord<RankItem>,
    readRecord<RechargePackage>,
    readRecord<StarCoinTxn>,
    readRecord<EarningItem>,
    readRecord<EarningsSummary>,
    readRecord<Settlement>,
    readRecord<Withdrawal>,
    readRecord<Guild>,
    readRecord<User>,
    readRecord<WatchedRoom>,
    readRecord<RealNameStatus>,
    readRecord<wallet::Order>,
    readRecord<wallet::PayChannel>,
    [](const Json& v) { (void)ChatMessage::fromWs(v); },
    [](const Json& v) { (void)ChatMessage::fromHistory(v); },
    readMembers,
};
constexpr std::size_t readerCount = sizeof(readers) / sizeof(readers[0]);

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t pick = data[0] % readerCount;
    // The high bit: read as replies are (decoded text first) or as raw bytes.
    const bool asText = data[0] & 0x80;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Json value = asText ? parseJsonLimited(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())))
                              : parseJsonLimited(bytes);
    if (value.is_discarded())
        return 0;
    try {
        readers[pick](value);
    } catch (const JsonKindError&) {
    }
    return 0;
}
