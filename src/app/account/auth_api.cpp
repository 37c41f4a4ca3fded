/*
 * Builds the JSON bodies for the account calls, sends them through an ApiClient and turns the
 * replies into typed values. Sign-in and registration start the request themselves and leave the
 * waiting to sessionOf, which parses the reply with Session::fromJson. The SMS and password calls
 * are coroutines that hold their own ApiClient, because they may resume after the caller has moved
 * on. A reply of the wrong shape reaches whoever awaits the task as an exception.
 */
#include "auth_api.h"

#include "json_read.h"

namespace auth {

Session Session::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "sign-in reply");
    const Json* user = jr::member(o, "user");
    if (!user || !user->is_object())
        throw JsonKindError("sign-in reply has no user object");
    return { jr::textOrNone(o, "accessToken"), User::fromJson(*user) };
}

SessionRefresh SessionRefresh::fromJson(const Json& json)
{
    // Both fields are optional here: an empty object parses to a refresh that names neither token
    // nor user.
    const Json& o = jr::object(json, "password change reply");
    SessionRefresh refresh;
    refresh.accessToken = jr::textFormOrNone(o, "accessToken");
    // Anything but an object leaves the signed-in record as it is.
    if (const Json* user = jr::member(o, "user"); user && user->is_object())
        refresh.user = User::fromJson(*user);
    return refresh;
}

namespace {

// The answer of a sign-in already under way: the client was read as the
// sign-in began, so nothing here refers to it.
QCoro::Task<Session> sessionOf(QCoro::Task<Json> signIn)
{
    const Json reply = co_await std::move(signIn);
    co_return Session::fromJson(reply);
}

} // namespace

// A plain function, not a coroutine: api.signIn is called before this returns, so the api
// reference is not held in a coroutine frame across a suspension.
QCoro::Task<Session> login(ApiClient& api, QString account, QString password)
{
    Json body = Json::object();
    body["account"] = ss(account);
    body["password"] = ss(password);
    return sessionOf(api.signIn(QStringLiteral("/api/v1/auth/login"), std::move(body)));
}

QCoro::Task<Session> loginByPhone(ApiClient& api, QString account, QString smsCode)
{
    Json body = Json::object();
    body["account"] = ss(account);
    body["smsCode"] = ss(smsCode);
    return sessionOf(api.signIn(QStringLiteral("/api/v1/auth/login"), std::move(body)));
}

QCoro::Task<Session> registerUser(ApiClient& api, QString account, QString password, QString nickname, bool isEmail,
                                  std::optional<QString> smsCode)
{
    Json body = Json::object();
    body["account"] = ss(account);
    body["password"] = ss(password);
    body["nickname"] = ss(nickname);
    // An empty code counts as none, and the key is then left out of the body.
    if (smsCode && !smsCode->isEmpty())
        body["smsCode"] = ss(*smsCode);
    body["isEmail"] = isEmail;
    return sessionOf(api.signIn(QStringLiteral("/api/v1/auth/register"), std::move(body)));
}

QCoro::Task<> logout(ApiClient& api)
{
    return api.signOut(QStringLiteral("/api/v1/auth/logout"));
}

QCoro::Task<QString> sendSmsCode(ApiClient api, QString phone, QString scene)
{
    Json body = Json::object();
    body["phone"] = ss(phone);
    body["scene"] = ss(scene);
    const Json reply = co_await api.post(QStringLiteral("/api/v1/auth/sms/send"), std::move(body), /*auth=*/false);
    // A 2xx of another shape (a captive portal's page) is no success.
    co_return jr::textFormOrNone(jr::object(reply, "sms reply"), "debugCode").value_or(QString());
}

QCoro::Task<SessionRefresh> changePassword(ApiClient api, QString oldPassword, QString newPassword)
{
    Json body = Json::object();
    body["oldPassword"] = ss(oldPassword);
    body["newPassword"] = ss(newPassword);
    // Both keys carry the one value passed in; comparing two typed entries is up to the caller, as
    // ChangePasswordScreen::_submit does.
    body["confirmPassword"] = ss(newPassword);
    const Json reply = co_await api.post(QStringLiteral("/api/v1/auth/password/change"), std::move(body));
    co_return SessionRefresh::fromJson(reply);
}

QCoro::Task<> resetPassword(ApiClient api, QString phone, QString smsCode, QString newPassword)
{
    Json body = Json::object();
    body["phone"] = ss(phone);
    body["smsCode"] = ss(smsCode);
    body["newPassword"] = ss(newPassword);
    body["confirmPassword"] = ss(newPassword);
    const Json reply
        = co_await api.post(QStringLiteral("/api/v1/auth/password/reset"), std::move(body), /*auth=*/false);
    // The object returned is not used; the call stays for its check, which throws when the reply
    // has another shape.
    jr::object(reply, "password reset reply");
}

} // namespace auth
