/*
 * Builds a User from a JSON object, filling in defaults for absent fields. The three balances go
 * through lenientInteger, which also accepts whole numbers sent as text.
 */
#include "user.h"

#include "json_read.h"

#include <cmath>

qint64 User::lenientInteger(const Json* value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_number())
        return jr::integerOf(*value);
    if (value->is_string()) {
        const QString text = qs(value->get_ref<const std::string&>());
        bool ok = false;
        // Base-10, optionally signed; anything else (a decimal point included) is 0.
        static const auto isInteger = [](const QString& t) {
            // Steps over one leading sign; a sign alone, or an empty text, then fails the length
            // test.
            int i = (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) ? 1 : 0;
            if (i >= t.size())
                return false;
            for (; i < t.size(); ++i)
                if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
                    return false;
            return true;
        };
        // Needed besides toLongLong, which ignores surrounding whitespace: here " 12" counts as 0.
        if (!isInteger(text))
            return 0;
        const qint64 n = text.toLongLong(&ok);
        // With the shape checked, ok is false only beyond qint64, and such a value becomes 0
        // rather than the nearest bound.
        return ok ? jr::saneInteger(n) : 0;
    }
    return 0;
}

User User::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "user");
    User u;
    u.id = jr::text(o, "id", QString());
    u.nickname = jr::text(o, "nickname", QStringLiteral("用户"));
    u.avatarUrl = jr::textOrNone(o, "avatarUrl");
    u.role = jr::text(o, "role", QStringLiteral("user"));
    u.balanceCents = lenientInteger(jr::member(o, "balanceCents"));
    u.starCoinBalance = lenientInteger(jr::member(o, "starCoinBalance"));
    u.withdrawableCents = lenientInteger(jr::member(o, "withdrawableCents"));
    u.bio = jr::textOrNone(o, "bio");
    u.realNameStatus = jr::textForm(o, "realNameStatus", QStringLiteral("unverified"));
    return u;
}
