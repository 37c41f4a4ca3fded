/*
 * Builds a client around the fake service and in-memory stores, and records what its notices and
 * navigator are asked to show. The service address and both stores are set up before LiveApp is
 * created, and the observers are connected after it. Tests then script the service, sign in and
 * read the recorded lists.
 */
#include "app_fixture.h"

#include "config.h"

#include <QTest>

AppFixture::AppFixture()
{
    AppConfig::setApiBase(service.baseUrl());
    auto* prefsRegistrar = registry.registrarForPlugin(PluginNames::preferences);
    prefs = new MemoryPreferences(&owner);
    secrets = new MemorySecrets(&owner);
    prefsRegistrar->publish(prefs);
    prefsRegistrar->publish(secrets);
    app = std::make_unique<LiveApp>(&registry);

    QObject::connect(notices(), &Notices::noticeRequested, &owner, [this](const QString& text, int ms) {
        noticeTexts << text;
        noticeDurations << ms;
    });
    QObject::connect(navigator(), &Navigator::pageRequested, &owner,
                     [this](int id, const QString& name, const QVariantMap& args) { pages << PageRequest{id, name, args}; });
    QObject::connect(navigator(), &Navigator::sheetRequested, &owner,
                     [this](int id, const QString& name, const QVariantMap& args) { sheets << PageRequest{id, name, args}; });
    QObject::connect(navigator(), &Navigator::dialogRequested, &owner,
                     [this](int id, const QString& title, const QString& text, const QStringList& buttons) {
                         dialogs << DialogRequest{id, title, text, buttons};
                         if (autoAnswerDialog)
                             navigator()->finish(id, *autoAnswerDialog);
                     });
}

AppFixture::~AppFixture()
{
    // The recording lists are declared after app, so by default they would be destroyed before it.
    // Resetting it here lets signals sent during its teardown still find them.
    app.reset();
}

void AppFixture::signIn(const Json& user, const QString& token)
{
    // The reply and the token must both be in place before auth() is first called, because that
    // call starts restoring.
    service.onJson("GET", QStringLiteral("/api/v1/users/me"), user);
    secrets->values.insert(AuthState::tokenKey, token);
    AuthState* a = auth(); // made on first lookup, restoring at once
    QTRY_LOOP_IMPL(!a->loading(), corvane_test::scaled(5000), 10);
}

bool AppFixture::waitForNotice(const QString& text, int timeoutMs)
{
    // Polls while running the event loop and does not fail the test by itself; the caller has to
    // check the result.
    QTRY_LOOP_IMPL(noticeTexts.contains(text), corvane_test::scaled(timeoutMs), 10);
    return noticeTexts.contains(text);
}
