#pragma once
// A whole client context against the fake service: the real LiveApp with
// in-memory plug-ins, the UI services observed, and helpers to sign in.
#include "app_context.h"
#include "auth_state.h"
#include "fake_plugins.h"
#include "fake_service.h"
#include "live_app.h"
#include "navigator.h"
#include "notices.h"
#include "plugin_registry.h"

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <QStringList>
#include <memory>

struct PageRequest {
    int id = 0;
    QString name;
    QVariantMap args;
};
struct DialogRequest {
    int id = 0;
    QString title;
    QString text;
    QStringList buttons;
};

class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    FakeService service;
    PluginRegistry registry;
    QObject owner;
    MemoryPreferences* prefs = nullptr;
    MemorySecrets* secrets = nullptr;
    std::unique_ptr<LiveApp> app;

    ApiClient& api() { return app->api(); }
    AuthState* auth() { return app->auth(); }
    Navigator* navigator() { return app->context()->navigator(); }
    Notices* notices() { return app->context()->notices(); }

    // What the UI services were asked to do.
    QStringList noticeTexts;
    QList<int> noticeDurations;
    QList<PageRequest> pages;
    QList<PageRequest> sheets;
    QList<DialogRequest> dialogs;
    // When set, dialogs are answered at once with this button index.
    std::optional<int> autoAnswerDialog;

    // Signs in as the given user (scripted /users/me + saved token + restore).
    void signIn(const Json& user, const QString& token = QStringLiteral("tok-123"));
    bool waitForNotice(const QString& text, int timeoutMs = 5000);
};

// Runs a task to completion on a nested event loop and returns its value or
// rethrows its exception. (QCoro::waitFor never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = [&](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
