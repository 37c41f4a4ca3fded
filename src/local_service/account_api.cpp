// Accounts: registration, sign-in by password or SMS code, sign-out,
// password change and reset, the signed-in user's record.
#include "api_routes.h"
#include "credentials.h"
#include "profile_rules.h"
#include "realtime.h"
#include "store.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <memory>

namespace localsvc {

namespace {

// Also sent to the client as expiresIn.
constexpr int kSmsValiditySeconds = 300;
// Counted from sent_at for each number and scene, so a code for one scene does not delay another.
constexpr int kSmsResendSeconds = 60;
constexpr int kSmsMaxAttempts = 5;
// The lock runs from the first failure of a series, not from the last.
constexpr int kLoginMaxFailures = 5;
constexpr int kLoginLockMinutes = 15;

bool isPhone(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^1[3-9][0-9]{9}$"));
    return re.match(text).hasMatch();
}

bool isEmail(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return text.size() <= 100 && re.match(text).hasMatch();
}

// One letter plus 3 to 19 more characters gives 4 to 20. The leading letter and the missing @ keep
// names apart from phone numbers and e-mails, which findAccount() relies on to tell them by form.
bool isUsername(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{3,19}$"));
    return re.match(text).hasMatch();
}

// The scenes smsSend() accepts. registerAccount(), login() and resetPassword() pass the same texts
// to consumeCode(), so the spelling must agree in both places.
const QStringList& smsScenes()
{
    static const QStringList scenes { QStringLiteral("register"), QStringLiteral("login"),
        QStringLiteral("reset_password") };
    return scenes;
}

// Repeated wrong passwords lock the account for a while, so a password
// cannot be guessed at the speed of the network.
class LoginGuard {
public:
    // Throws 429 while the account is locked and changes nothing otherwise. It has to run before
    // the password is verified, so that even the right password is refused during the lock.
    void check(const QString& account) const
    {
        const auto it = m_failures.find(account);
        if (it == m_failures.end() || it->count < kLoginMaxFailures)
            return;
        // With five failures in minutes 0 to 4, a try at minute 5 finds 600 seconds left and
        // reports 10 minutes. Adding 59 rounds up, so 61 seconds read as 2 minutes and the last
        // second as 1, not 0.
        const qint64 left = QDateTime::currentDateTimeUtc().secsTo(it->since.addSecs(kLoginLockMinutes * 60));
        if (left > 0)
            throw ApiError(429, QStringLiteral("密码错误次数过多，请 %1 分钟后再试").arg((left + 59) / 60));
    }
    void failed(const QString& account)
    {
        // The lookup creates an entry with count 0 for a new key, which the condition below treats
        // as the start of a series.
        auto& entry = m_failures[account];
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Failures more than 15 minutes after the first one begin a new series, so occasional
        // typing errors do not add up to a lock.
        if (entry.count == 0 || entry.since.secsTo(now) > kLoginLockMinutes * 60) {
            entry.count = 0;
            entry.since = now;
        }
        ++entry.count;
    }
    void succeeded(const QString& account) { m_failures.remove(account); }

private:
    struct Entry {
        int count = 0;
        QDateTime since;
    };
    // Held in memory only, so counts and locks are gone after a restart.
    QHash<QString, Entry> m_failures;
};

// Handlers of the account routes: each checks its input, throws to refuse and returns the answer's
// body. They share one guard through this object, so failures in login() and changePassword() add
// up and resetPassword() can clear them.
class AccountApi {
public:
    explicit AccountApi(ApiContext context) : s(context.store), hub(context.hub) { }

    // Store and hub are held by reference and must outlive this object.
    Store& s;
    RealtimeHub& hub;
    LoginGuard guard;

    Database& db() { return s.db(); }

    // Picks the column from the form of the text: an @ means e-mail, a valid phone number means
    // phone, anything else is a user name compared without regard to case. Empty text finds
    // nobody.
    std::optional<Row> findAccount(const QString& account)
    {
        if (account.isEmpty())
            return std::nullopt;
        // registerAccount() stores e-mails in lower case, so the search text must be lowered too.
        if (account.contains(QLatin1Char('@')))
            return db().one(QStringLiteral("SELECT * FROM users WHERE email = ?"), { account.toLower() });
        if (isPhone(account))
            return db().one(QStringLiteral("SELECT * FROM users WHERE phone = ?"), { account });
        return db().one(QStringLiteral("SELECT * FROM users WHERE username = ? COLLATE NOCASE"), { account });
    }

    // Wrong passwords count against the account, however it was named
    // (name, phone or e-mail) and wherever it was typed (sign-in or
    // password change); unknown names count on their own.
    static QString guardKey(qint64 userId) { return QStringLiteral("user:%1").arg(userId); }
    // User 7 counts under user:7 whether the phone or the name was typed, while an unknown ABC
    // counts under name:abc. The prefixes keep the two kinds from meeting.
    static QString guardKey(const QString& account, const std::optional<Row>& user)
    {
        return user ? guardKey(user->value(QStringLiteral("id")).toLongLong())
                    : QStringLiteral("name:") + account.toLower();
    }

    // Opens a new session and builds the reply shared by registration, sign-in and password
    // change. It checks nothing itself, so callers must have established who the user is.
    Json signedIn(qint64 userId)
    {
        const QString token = s.createSession(userId);
        return Json { { "accessToken", ss(token) }, { "tokenType", "Bearer" }, { "user", s.selfUserJson(userId) } };
    }

    // Applied where a password is set, not in login(), so a stricter policy would not shut out
    // existing accounts.
    void requirePolicy(const QString& password)
    {
        if (!passwordMeetsPolicy(password))
            throw badRequest(passwordPolicyMessage());
    }

    // SMS codes: one live code per number and scene, stored as a digest,
    // valid for five minutes and a few tries, used once.
    Json sendCode(const QString& phone, const QString& scene)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto previous
            = db().one(QStringLiteral("SELECT sent_at FROM sms_codes WHERE phone = ? AND scene = ?"), { phone, scene });
        if (previous) {
            const QDateTime sent
                = QDateTime::fromString(previous->value(QStringLiteral("sent_at")).toString(), Qt::ISODateWithMs);
            // A code sent 20 seconds ago leaves a wait of 40; from 60 seconds on the result is
            // zero or less and a new code may go out.
            const qint64 wait = kSmsResendSeconds - sent.secsTo(now);
            if (wait > 0)
                throw ApiError(429, QStringLiteral("验证码发送过于频繁，请 %1 秒后再试").arg(wait));
        }
        const QString code = newSmsCode();
        // The upsert keeps one row per number and scene, which needs a unique key on that pair. A
        // new code replaces the old one, which stops working at once, and gets a fresh set of
        // tries.
        db().exec(QStringLiteral("INSERT INTO sms_codes(phone, scene, code_digest, sent_at, expires_at, attempts) "
                                 "VALUES(?, ?, ?, ?, ?, 0) ON CONFLICT(phone, scene) DO UPDATE SET "
                                 "code_digest = excluded.code_digest, sent_at = excluded.sent_at, "
                                 "expires_at = excluded.expires_at, attempts = 0"),
            { phone, scene, smsCodeDigest(phone, scene, code), Store::timestamp(now),
                Store::timestamp(now.addSecs(kSmsValiditySeconds)) });
        // No SMS gateway here: the code travels back as `debugCode`, which
        // the client's test mode fills in.
        return Json { { "message", "验证码已发送" }, { "debugCode", ss(code) }, { "expiresIn", kSmsValiditySeconds } };
    }

    // Accepts a right code once. Each refusal carries the same message, whether the code is
    // missing, used, expired, out of tries or wrong.
    void consumeCode(const QString& phone, const QString& scene, const QString& code)
    {
        // A used or dead code keeps its row, so the resend pause still holds.
        const QString invalid = QStringLiteral("验证码错误或已过期");
        const auto row
            = db().one(QStringLiteral("SELECT * FROM sms_codes WHERE phone = ? AND scene = ?"), { phone, scene });
        // An empty digest marks a used code. The expiry is compared as text, which relies on
        // Store::timestamp() writing times in a form that sorts by time.
        if (!row || row->value(QStringLiteral("code_digest")).toString().isEmpty()
            || row->value(QStringLiteral("expires_at")).toString() < Store::timestamp()
            || row->value(QStringLiteral("attempts")).toInt() >= kSmsMaxAttempts)
            throw badRequest(invalid);
        // The number and the scene go into the digest along with the code, so the same three
        // values are needed to match. Trimming happens here because login() passes the code as
        // typed.
        if (row->value(QStringLiteral("code_digest")).toString() != smsCodeDigest(phone, scene, code.trimmed())) {
            // Stored before the throw, so the try counts although the request fails; a surrounding
            // transaction that rolled back would lose it. After five wrong tries even the right
            // code is refused.
            db().exec(QStringLiteral("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ? AND scene = ?"),
                { phone, scene });
            throw badRequest(invalid);
        }
        db().exec(
            QStringLiteral("UPDATE sms_codes SET code_digest = '' WHERE phone = ? AND scene = ?"), { phone, scene });
    }

    Json smsSend(HttpCall& call)
    {
        const QString phone = call.text("phone").value_or(QString()).trimmed();
        const QString scene = call.text("scene").value_or(QStringLiteral("login")).trimmed();
        if (!isPhone(phone))
            throw badRequest(QStringLiteral("请输入正确的 11 位中国大陆手机号"));
        if (!smsScenes().contains(scene))
            throw badRequest(QStringLiteral("不支持的验证码场景"));
        const bool known = db().one(QStringLiteral("SELECT id FROM users WHERE phone = ?"), { phone }).has_value();
        // Registration needs a number that is still free, the other scenes one that already has an
        // account. Checking before sendCode() means a refused request starts no resend pause.
        if (scene == QLatin1String("register") && known)
            throw conflict(QStringLiteral("该手机号已注册，请直接登录"));
        if (scene != QLatin1String("register") && !known)
            throw notFound(QStringLiteral("该手机号尚未注册，请先注册"));
        return sendCode(phone, scene);
    }

    // Creates an account under an e-mail, a phone number or a user name, depending on the form of
    // `account`, and signs it in. Only the phone branch needs an SMS code.
    Json registerAccount(HttpCall& call)
    {
        const QString account = call.requireText("account", QStringLiteral("请填写账号或手机号"));
        const QString password = call.text("password").value_or(QString());
        const QString nickname = checkedNickname(call.requireText("nickname", QStringLiteral("请填写昵称")));
        const QString smsCode = call.text("smsCode").value_or(QString()).trimmed();
        const bool emailFlag = call.flag("isEmail").value_or(false);

        if (password.isEmpty())
            throw badRequest(QStringLiteral("请填写密码"));
        requirePolicy(password);

        // Null values of text type: the branch taken below fills one of them and the other two
        // stay null.
        QVariant username(QMetaType::fromType<QString>());
        QVariant phone(QMetaType::fromType<QString>());
        QVariant email(QMetaType::fromType<QString>());
        // The flag forces the e-mail check even without an @, so abc sent with it is refused
        // instead of becoming a user name.
        if (emailFlag || account.contains(QLatin1Char('@'))) {
            if (!isEmail(account))
                throw badRequest(QStringLiteral("邮箱格式不正确"));
            if (findAccount(account))
                throw conflict(QStringLiteral("该邮箱已注册，请直接登录"));
            email = account.toLower();
        } else if (isPhone(account)) {
            if (smsCode.isEmpty())
                throw badRequest(QStringLiteral("手机号注册请先获取并填写短信验证码"));
            // Asked before consumeCode(), so a number that is already taken does not use up its
            // code.
            if (findAccount(account))
                throw conflict(QStringLiteral("该手机号已注册，请直接登录"));
            consumeCode(account, QStringLiteral("register"), smsCode);
            phone = account;
        } else {
            if (!isUsername(account))
                throw badRequest(QStringLiteral("账号需为 4-20 位字母、数字或下划线，且以字母开头"));
            if (findAccount(account))
                throw conflict(QStringLiteral("该账号已被注册"));
            username = account;
        }

        // Key derivation is slow on purpose, so it is done before the transaction opens.
        const QString hash = hashPassword(password, s.config().kdfIterations);
        // Account and welcome notice are written in one transaction, so they belong together if
        // either step fails.
        const qint64 id = db().transaction([&] {
            // The avatar is drawn at random: bounded(12) + 1 gives 1 to 12, padded to two digits,
            // hence a01.png to a12.png.
            const qint64 newId = db().insert(
                QStringLiteral("INSERT INTO users(username, phone, email, password_hash, nickname, avatar_url, "
                               "created_at) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                { username, phone, email, hash, nickname,
                    QStringLiteral("/static/avatars/a%1.png")
                        .arg(QRandomGenerator::global()->bounded(12) + 1, 2, 10, QLatin1Char('0')),
                    Store::timestamp() });
            s.notify(newId, QStringLiteral("system"), QStringLiteral("欢迎来到Velmora文化"),
                QStringLiteral("关注喜欢的主播，开播提醒不错过；理性消费，文明互动。"));
            return newId;
        });
        call.status = 201;
        return signedIn(id);
    }

    Json login(HttpCall& call)
    {
        const QString account = call.requireText("account", QStringLiteral("请填写账号或手机号"));
        const auto password = call.text("password");
        const auto smsCode = call.text("smsCode");

        // The code path is taken only when no password was sent at all; if both are present, the
        // password decides. Wrong codes are limited by the tries stored with the code, not by the
        // guard.
        if (smsCode && !password) {
            if (!isPhone(account))
                throw badRequest(QStringLiteral("验证码登录请输入 11 位中国大陆手机号"));
            if (smsCode->trimmed().isEmpty())
                throw badRequest(QStringLiteral("请填写短信验证码"));
            const auto user = findAccount(account);
            if (!user)
                throw notFound(QStringLiteral("该手机号尚未注册，请先注册"));
            consumeCode(account, QStringLiteral("login"), *smsCode);
            return signedIn(user->value(QStringLiteral("id")).toLongLong());
        }

        if (!password || password->isEmpty())
            throw badRequest(QStringLiteral("请填写密码"));
        const auto user = findAccount(account);
        // The account is looked up first because the key depends on whether it exists.
        const QString key = guardKey(account, user);
        guard.check(key);
        // An unknown account and a wrong password both count as a failure and give the same
        // answer.
        if (!user || !verifyPassword(*password, user->value(QStringLiteral("password_hash")).toString())) {
            guard.failed(key);
            throw ApiError(401, QStringLiteral("账号或密码错误"));
        }
        guard.succeeded(key);
        return signedIn(user->value(QStringLiteral("id")).toLongLong());
    }

    Json logout(HttpCall& call)
    {
        const QString token = bearerToken(call);
        // Connections are found by the token's digest, sessions by the token itself. Both calls
        // name just this request's token, not the user.
        hub.closeSessionsOfToken(tokenDigest(token));
        s.dropSession(token);
        return Json { { "message", "已退出登录" } };
    }

    Json changePassword(HttpCall& call)
    {
        const QString oldPassword = call.text("oldPassword").value_or(QString());
        const QString newPassword = call.text("newPassword").value_or(QString());
        // A missing confirmation counts as a match; only one that was sent and differs is refused.
        const QString confirm = call.text("confirmPassword").value_or(newPassword);
        if (oldPassword.isEmpty())
            throw badRequest(QStringLiteral("请填写当前密码"));
        if (newPassword.isEmpty())
            throw badRequest(QStringLiteral("请填写新密码"));
        if (confirm != newPassword)
            throw badRequest(QStringLiteral("两次输入的新密码不一致"));
        const Row user = s.requireUser(call.user());
        // The same key as in login(): three failures there and two here lock both.
        const QString key = guardKey(call.user());
        guard.check(key);
        if (!verifyPassword(oldPassword, user.value(QStringLiteral("password_hash")).toString())) {
            guard.failed(key);
            throw badRequest(QStringLiteral("当前密码不正确"));
        }
        // The current password was right, so the count is cleared even if the new one is refused
        // below.
        guard.succeeded(key);
        if (oldPassword == newPassword)
            throw badRequest(QStringLiteral("新密码不能与当前密码相同"));
        requirePolicy(newPassword);

        // Every session of the account ends, the caller's too: the token
        // that asked is replaced by the fresh one in the reply. The caller's
        // open connections move over to the fresh token, so this device
        // carries on; every other device's connections close.
        const QString oldDigest = tokenDigest(bearerToken(call));
        const QString hash = hashPassword(newPassword, s.config().kdfIterations);
        // The old sessions must go before signedIn() creates the new one, or the fresh token would
        // be dropped with them.
        Json reply = db().transaction([&] {
            db().exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), { hash, call.user() });
            s.dropAllSessions(call.user());
            return signedIn(call.user());
        });
        // Runs after the transaction, so a failed database change leaves the open connections
        // alone.
        hub.keepOnlySession(call.user(), oldDigest, tokenDigest(qs(reply.at("accessToken").get<std::string>())));
        reply["message"] = "密码已修改，其他设备已退出登录";
        return reply;
    }

    Json resetPassword(HttpCall& call)
    {
        const QString phone = call.text("phone").value_or(QString()).trimmed();
        const QString code = call.text("smsCode").value_or(QString()).trimmed();
        const QString newPassword = call.text("newPassword").value_or(QString());
        const QString confirm = call.text("confirmPassword").value_or(newPassword);
        if (!isPhone(phone))
            throw badRequest(QStringLiteral("请输入正确的 11 位中国大陆手机号"));
        if (code.isEmpty())
            throw badRequest(QStringLiteral("请填写短信验证码"));
        if (newPassword.isEmpty())
            throw badRequest(QStringLiteral("请填写新密码"));
        if (confirm != newPassword)
            throw badRequest(QStringLiteral("两次输入的新密码不一致"));
        // Policy and account are checked before consumeCode(), so a weak new password does not
        // cost the user the code.
        requirePolicy(newPassword);
        const auto user = findAccount(phone);
        if (!user)
            throw notFound(QStringLiteral("该手机号尚未注册，请先注册"));
        consumeCode(phone, QStringLiteral("reset_password"), code);
        const qint64 id = user->value(QStringLiteral("id")).toLongLong();
        const QString hash = hashPassword(newPassword, s.config().kdfIterations);
        // Unlike changePassword(), no new session is opened here: the user has to sign in with the
        // new password.
        db().transaction([&] {
            db().exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), { hash, id });
            s.dropAllSessions(id);
        });
        hub.closeSessionsOfUser(id);
        // Lifts a lock left by earlier wrong passwords, so the new one works at once.
        guard.succeeded(guardKey(id));
        return Json { { "message", "密码已重置，请使用新密码登录" } };
    }

    Json me(HttpCall& call) { return s.selfUserJson(call.user()); }

    Json upgradeStreamer(HttpCall& call)
    {
        const Row user = s.requireUser(call.user());
        // Only the plain user role is raised. A repeated call changes nothing, and any other role
        // is kept.
        if (user.value(QStringLiteral("role")).toString() == QLatin1String("user"))
            db().exec(QStringLiteral("UPDATE users SET role = 'streamer' WHERE id = ?"), { call.user() });
        // Read again from the store, because the row fetched above still holds the old role.
        return s.selfUserJson(call.user());
    }

    // Gives the text after the seven characters of "Bearer ", in any letter case, so "bearer abc"
    // yields abc. A missing header or another scheme yields an empty string.
    static QString bearerToken(const HttpCall& call)
    {
        const QByteArray header = call.header("Authorization").trimmed();
        if (header.size() > 7 && header.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(header.mid(7).trimmed());
        return {};
    }
};

} // namespace

// Handlers that read call.user() are listed as Access::Signed, and a new one that does so must be
// too. The public ones work out the account from the request's own fields.
void addAccountRoutes(Router& router, ApiContext context)
{
    addApiRoutes<AccountApi>(router, context,
        {
            { "POST", "/api/v1/auth/sms/send", Access::Public, &AccountApi::smsSend },
            { "POST", "/api/v1/auth/register", Access::Public, &AccountApi::registerAccount },
            { "POST", "/api/v1/auth/login", Access::Public, &AccountApi::login },
            { "POST", "/api/v1/auth/logout", Access::Signed, &AccountApi::logout },
            { "POST", "/api/v1/auth/password/change", Access::Signed, &AccountApi::changePassword },
            { "POST", "/api/v1/auth/password/reset", Access::Public, &AccountApi::resetPassword },
            { "GET", "/api/v1/users/me", Access::Signed, &AccountApi::me },
            { "POST", "/api/v1/users/me/upgrade-streamer", Access::Signed, &AccountApi::upgradeStreamer },
        });
}

} // namespace localsvc
