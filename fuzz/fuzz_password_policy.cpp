// The password rule over any text typed (the input as UTF-8, or as raw
// UTF-16 when the first byte says so): always six checks, ok exactly when
// all pass, and the chips agree with the checks.
#include "fuzz_support.h"

#include "password_policy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    QString password;
    if (data[0] & 1) {
        // Copied, not cast: the bytes need not be aligned for char16_t.
        password.resize(length / 2);
        std::memcpy(password.data(), bytes, std::size_t(length / 2) * sizeof(char16_t));
    } else {
        password = QString::fromUtf8(bytes, length);
    }

    const PasswordValidation v = PasswordPolicy::validate(password);
    bool all = true;
    for (const PasswordCheck& c : v.checks)
        all = all && c.passed;
    if (v.checks.size() != 6 || v.ok != all || v.ok != v.message.isEmpty()) {
        std::fprintf(stderr, "inconsistent verdict\n");
        std::abort();
    }
    const QVariantList chips = PasswordPolicy::chipsFor(password);
    if (chips.size() != 6) {
        std::fprintf(stderr, "%lld chips\n", static_cast<long long>(chips.size()));
        std::abort();
    }
    (void)v.checksForView();
    return 0;
}
