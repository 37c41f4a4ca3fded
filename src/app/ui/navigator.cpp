#include "navigator.h"

#include "models.h"

#include <QCoroSignal>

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
    auto waiting = await(id);
    emit pageRequested(id, page, args);
    co_return co_await std::move(waiting);
}

QCoro::Task<QVariant> Navigator::openSheet(QString sheet, QVariantMap args)
{
    const int id = m_nextId++;
    m_pending.insert(id, new NavigationRequest(this));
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
    bool ok = false;
    const int index = answer.toInt(&ok);
    co_return (ok && index >= 0 && index < buttons.size()) ? index : -1;
}

QCoro::Task<bool> Navigator::confirm(QString title, QString text, QString cancelLabel, QString confirmLabel)
{
    QStringList buttons;
    buttons << cancelLabel << confirmLabel;
    const int index = co_await showDialog(std::move(title), std::move(text), std::move(buttons));
    co_return index == 1;
}

void Navigator::closePage(QObject* screen, const QVariant& result)
{
    emit closeRequested(screen, result);
}

void Navigator::finish(int requestId, const QVariant& result)
{
    QPointer<NavigationRequest> request = m_pending.take(requestId);
    if (!request)
        return;
    emit request->done(result);
}

QCoro::Task<> Navigator::openLiveRoom(Room room)
{
    QVariantMap args;
    args.insert(QStringLiteral("room"), QVariant::fromValue(room));
    co_await openPage(QStringLiteral("LiveRoomScreen"), std::move(args));
}
