#pragma once
// The account area of the service: sign-in, registration, sign-out, SMS codes
// and passwords. Paths and reply shapes in one place; each call throws
// ApiException for a service failure and JsonKindError for an answer of the
// wrong shape.
//
// The calls that open or end a session take the client by reference: that
// client becomes signed in or out (ApiClient::signIn, signOut). They touch it
// only as they start, so it need not outlive the call.
#include "api.h"
#include "user.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace auth {

// A session as a sign-in or a registration answers it.
struct Session {
    // None: signed in for this run only, nothing to keep.
    std::optional<QString> accessToken;
    User user;

    // `accessToken` text or none, `user` an object; anything else throws.
    static Session fromJson(const Json& json);
};

// What a password change answers: the session that replaces this device's
// (the service signs every device out), as far as the answer names one.
struct SessionRefresh {
    // Any value but null, in its text form; may be empty.
    std::optional<QString> accessToken;
    std::optional<User> user;

    static SessionRefresh fromJson(const Json& json);
};

// POST /api/v1/auth/login with a password.
QCoro::Task<Session> login(ApiClient& api, QString account, QString password);
// POST /api/v1/auth/login with an SMS code.
QCoro::Task<Session> loginByPhone(ApiClient& api, QString account, QString smsCode);
// POST /api/v1/auth/register ("register" is a C++ keyword); the code goes
// along only when there is one.
QCoro::Task<Session> registerUser(ApiClient& api, QString account, QString password, QString nickname, bool isEmail,
                                  std::optional<QString> smsCode);
// POST /api/v1/auth/logout. Never fails; the client holds no token afterwards.
QCoro::Task<> logout(ApiClient& api);

// POST /api/v1/auth/sms/send (no token): yields the code the service handed
// back in place of an SMS (`debugCode`, as the local service does), empty
// when none.
QCoro::Task<QString> sendSmsCode(ApiClient api, QString phone, QString scene);
// POST /api/v1/auth/password/change.
QCoro::Task<SessionRefresh> changePassword(ApiClient api, QString oldPassword, QString newPassword);
// POST /api/v1/auth/password/reset (no token). Signs nobody in.
QCoro::Task<> resetPassword(ApiClient api, QString phone, QString smsCode, QString newPassword);

} // namespace auth
