/*
 * Turns navigation into awaitable calls. A page, sheet or dialog gets a fresh id and a
 * NavigationRequest in m_pending, a coroutine starts waiting on that request, and a signal
 * announces the id with its arguments. finish() with the same id removes the request and emits its
 * result, which resumes the waiting caller. The named openers only pack arguments into a map under
 * the keys their view reads, then convert or drop the result.
 */
#include "navigator.h"

#include "models.h"

#include <QCoroSignal>

// The request must already be in m_pending under this id. Only the local pointer is used after the
// wait, since finish() has taken the entry out of the hash by then.
QCoro::Task<QVariant> Navigator::await(int requestId)
{
    const QPointer<NavigationRequest> request = m_pending.value(requestId);
    // The answer reaches this coroutine through a queued call addressed to
    // the request, so the request is let go here, once the answer is in:
    // deleted by whoever answers, it could go before the call is delivered
    // (QTest::qWait and nested loops run deferred deletes early), and the
    // waiting screen would never learn the answer.
    const auto result = co_await qCoro(request.data(), &NavigationRequest::done);
    if (request)
        request->deleteLater();
    co_return result;
}

QCoro::Task<QVariant> Navigator::openPage(QString page, QVariantMap args)
{
    const int id = m_nextId++;
    m_pending.insert(id, new NavigationRequest(this));
    // QCoro tasks start at once, so this call runs up to the wait on done() before the signal goes
    // out. Emitting first would lose the answer of a receiver that calls finish() straight from
    // its slot.
    auto waiting = await(id);
    emit pageRequested(id, page, args);
    co_return co_await std::move(waiting);
}

QCoro::Task<QVariant> Navigator::openSheet(QString sheet, QVariantMap args)
{
    const int id = m_nextId++;
    m_pending.insert(id, new NavigationRequest(this));
    // Same order as in openPage(): listen first, then announce.
    auto waiting = await(id);
    emit sheetRequested(id, sheet, args);
    co_return co_await std::move(waiting);
}

QCoro::Task<int> Navigator::showDialog(QString title, QString text, QStringList buttons)
{
    const int id = m_nextId++;
    m_pending.insert(id, new NavigationRequest(this));
    auto waiting = await(id);
    emit dialogRequested(id, title, text, buttons);
    const QVariant answer = co_await std::move(waiting);
    // Anything but the index of an existing button becomes -1: an invalid answer fails toInt(),
    // and 2 is out of range for two buttons.
    bool ok = false;
    const int index = answer.toInt(&ok);
    co_return (ok && index >= 0 && index < buttons.size()) ? index : -1;
}

QCoro::Task<bool> Navigator::confirm(QString title, QString text, QString cancelLabel, QString confirmLabel)
{
    QStringList buttons;
    // The order matters: confirm is button 1, so cancel (0) and dismissal (-1) both yield false.
    buttons << cancelLabel << confirmLabel;
    const int index = co_await showDialog(std::move(title), std::move(text), std::move(buttons));
    co_return index == 1;
}

// Only relays the wish to close and leaves m_pending alone; whoever awaits the page goes on once
// finish() is called with its id.
void Navigator::closePage(QObject* screen, const QVariant& result)
{
    emit closeRequested(screen, result);
}

void Navigator::finish(int requestId, const QVariant& result)
{
    // Taking the entry out before emitting means isPending() is already false for listeners, and a
    // second answer or an unknown id finds a null pointer and is ignored.
    QPointer<NavigationRequest> request = m_pending.take(requestId);
    if (!request)
        return;
    emit request->done(result);
}

QCoro::Task<> Navigator::openLiveRoom(Room room)
{
    QVariantMap args;
    // Room travels as a QVariant, by value, so the page does not depend on the caller's copy.
    args.insert(QStringLiteral("room"), QVariant::fromValue(room));
    co_await openPage(liveRoomPage, std::move(args));
}

QCoro::Task<> Navigator::openDiscover(bool forHistory)
{
    QVariantMap args;
    args.insert(QStringLiteral("forHistory"), forHistory);
    co_await openPage(discoverPage, std::move(args));
}

QCoro::Task<> Navigator::openChatDetail(QString peerId, QString peerName, std::optional<QString> peerAvatarUrl)
{
    QVariantMap args;
    args.insert(QStringLiteral("peerId"), peerId);
    args.insert(QStringLiteral("peerName"), peerName);
    // The key is always present, with an invalid QVariant when there is no avatar, unlike `phone`
    // in openForgotPassword(), which is left out when unknown.
    args.insert(QStringLiteral("peerAvatarUrl"), peerAvatarUrl ? QVariant(*peerAvatarUrl) : QVariant());
    co_await openPage(chatDetailPage, std::move(args));
}

QCoro::Task<> Navigator::openCommerce(int tab)
{
    QVariantMap args;
    args.insert(QStringLiteral("tab"), tab);
    co_await openPage(commercePage, std::move(args));
}

QCoro::Task<> Navigator::openRecharge()
{
    co_await openPage(rechargePage);
}

QCoro::Task<> Navigator::openRealName()
{
    co_await openPage(realNamePage);
}

QCoro::Task<> Navigator::openStreamSetup()
{
    co_await openPage(streamSetupPage);
}

QCoro::Task<> Navigator::openCompliance()
{
    co_await openPage(compliancePage);
}

QCoro::Task<std::optional<QString>> Navigator::openForgotPassword(std::optional<QString> phone)
{
    QVariantMap args;
    if (phone)
        args.insert(QStringLiteral("phone"), *phone);
    const QVariant result = co_await openPage(forgotPasswordPage, std::move(args));
    // Undefined and null answers from QML both mean that no password was reset.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<bool> Navigator::openChangePassword()
{
    const QVariant result = co_await openPage(changePasswordPage);
    // Leaving without a result gives an invalid QVariant, which toBool() turns into false.
    co_return result.toBool();
}

QCoro::Task<QVariant> Navigator::openProfileEditSheet(QString nickname, QString bio, QString avatarUrl,
                                                      QStringList avatars)
{
    QVariantMap args;
    args.insert(QStringLiteral("nickname"), nickname);
    args.insert(QStringLiteral("bio"), bio);
    args.insert(QStringLiteral("avatarUrl"), avatarUrl);
    args.insert(QStringLiteral("avatars"), avatars);
    co_return co_await openSheet(profileEditSheet, std::move(args));
}

QCoro::Task<> Navigator::openFollowingSheet(QObject* profile)
{
    QVariantMap args;
    // The map carries a bare pointer and does not keep the profile alive.
    args.insert(QStringLiteral("profile"), QVariant::fromValue(profile));
    co_await openSheet(followingSheet, std::move(args));
}

QCoro::Task<QVariant> Navigator::openGuildCreateSheet()
{
    co_return co_await openSheet(guildCreateSheet);
}

QCoro::Task<> Navigator::openGiftPanel(QString roomId, QObject* onSent)
{
    QVariantMap args;
    args.insert(QStringLiteral("roomId"), roomId);
    args.insert(QStringLiteral("onSent"), QVariant::fromValue(onSent));
    co_await openSheet(giftPanelSheet, std::move(args));
}

QCoro::Task<> Navigator::openRankSheet(QString roomId)
{
    QVariantMap args;
    args.insert(QStringLiteral("roomId"), roomId);
    co_await openSheet(rankSheet, std::move(args));
}

QCoro::Task<> Navigator::openMicPanel(QString roomId, bool isHost, QString accessToken, QString userId)
{
    QVariantMap args;
    args.insert(QStringLiteral("roomId"), roomId);
    args.insert(QStringLiteral("isHost"), isHost);
    args.insert(QStringLiteral("accessToken"), accessToken);
    args.insert(QStringLiteral("userId"), userId);
    co_await openSheet(micPanelSheet, std::move(args));
}
