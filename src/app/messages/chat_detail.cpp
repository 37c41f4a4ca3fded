/*
 * Runs one private conversation: a bounded list model of messages, and the page object that fills
 * it. The page's start() reads its arguments, begins the history load and then connects to the
 * live channel. The history answer resets the list, while the peer's live messages and the answers
 * to the user's own sends are appended to its end. Requests are awaited through m_guard, which
 * gives an empty result once the page has closed, so code that goes on after an await tests the
 * result before touching the page. Changes in the list's count also drive the load state that the
 * message area shows.
 */
#include "chat_detail.h"

#include "app_context.h"
#include "auth_state.h"
#include "dm_service.h"
#include "inbox_api.h"
#include "notices.h"

namespace {
// A missing key and a null value both give an empty string.
QString textArg(const QVariantMap& args, const char* key)
{
    const QVariant v = args.value(QLatin1String(key));
    return v.isNull() ? QString() : v.toString();
}
} // namespace

ConversationMessages::ConversationMessages(int limit, QObject* parent)
    : GadgetListModelBase(DirectMessage::staticMetaObject, parent), m_limit(limit)
{
}

void ConversationMessages::setItems(QList<DirectMessage> items)
{
    // The oldest messages sit at the front, so the excess is cut there: with a limit of 3 and 5
    // items, the first 2 go.
    if (items.size() > m_limit)
        items.remove(0, items.size() - m_limit);
    // Compared before the move below replaces m_items; the signal itself waits until the reset has
    // ended, so listeners read a finished model.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    m_ids.clear();
    for (const DirectMessage& m : std::as_const(m_items))
        m_ids.insert(m.id);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void ConversationMessages::append(const DirectMessage& message)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(message);
    m_ids.insert(message.id);
    endInsertRows();
    // The new row goes in first and the excess leaves afterwards, each in its own begin/end pair.
    // With a limit of 3 and 3 held, the list grows to 4, drop is 1 and row 0 is removed. The count
    // is then 3 again, so countChanged is not emitted on this path.
    if (m_items.size() > m_limit) {
        const int drop = int(m_items.size()) - m_limit;
        beginRemoveRows({}, 0, drop - 1);
        // The ids must be read before the rows are removed from m_items.
        for (int i = 0; i < drop; ++i)
            m_ids.remove(m_items.at(i).id);
        m_items.remove(0, drop);
        endRemoveRows();
        // Two messages may share an id (the service's answer and a copy of
        // it): keep the ids of what is still held.
        for (const DirectMessage& m : std::as_const(m_items))
            m_ids.insert(m.id);
    } else {
        emit countChanged();
    }
}

QHash<int, QByteArray> ConversationMessages::roleNames() const
{
    QHash<int, QByteArray> roles = GadgetListModelBase::roleNames();
    roles.insert(timeLabelRole(), QByteArrayLiteral("timeLabel"));
    return roles;
}

QVariant ConversationMessages::data(const QModelIndex& index, int role) const
{
    if (role == timeLabelRole()) {
        // The base class is not asked about this role, so the index is checked here before m_items
        // is read.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return timeLabel(m_items.at(index.row()).createdAt);
    }
    return GadgetListModelBase::data(index, role);
}

QVariant ConversationMessages::read(int row, const QMetaProperty& property) const
{
    return property.readOnGadget(&m_items.at(row));
}

QString ConversationMessages::timeLabel(const QDateTime& at)
{
    // For example, 10:05 with an offset of +08:00 shows as 02:05, while 10:05 without one shows as
    // 10:05.
    const QTime clock = at.timeSpec() == Qt::LocalTime ? at.time() : at.toUTC().time();
    return clock.toString(QStringLiteral("HH:mm"));
}

ChatDetailScreen::ChatDetailScreen(QObject* parent)
    : ScreenBase(parent), m_messages(new ConversationMessages(inbox::maxMessages, this)), m_load(new LoadState(this))
{
    connect(m_load, &LoadState::statusChanged, this, &ChatDetailScreen::loadingChanged);
    connect(m_load, &LoadState::retryRequested, this, [this] { _loadHistory(); });
    // A message that arrives or is sent after the history turns the greeting
    // into the list; during the load the spinner stays.
    connect(m_messages, &GadgetListModelBase::countChanged, this, [this] {
        if (!m_load->loading())
            m_load->settle(m_messages->count());
    });
}

ChatDetailScreen::~ChatDetailScreen()
{
    close();
}

void ChatDetailScreen::start(const QVariant& value)
{
    if (m_started)
        return;
    m_started = true;
    const QVariantMap args = value.toMap();
    m_peerId = textArg(args, "peerId");
    m_peerName = textArg(args, "peerName");
    if (const QVariant url = args.value(QStringLiteral("peerAvatarUrl")); !url.isNull() && url.isValid())
        m_peerAvatarUrl = url.toString();
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth() && ctx->auth()->user())
        m_myId = ctx->auth()->user()->id;
    emit startedChanged();

    _loadHistory();
    if (DirectMessageService* dm = currentDm())
        m_subscription = connect(dm, &DirectMessageService::messages, this, &ChatDetailScreen::_onMessage);
}

void ChatDetailScreen::close()
{
    // Disconnecting an empty or already cut connection does nothing, so this also holds when
    // start() found no channel or the destructor calls close() again.
    QObject::disconnect(m_subscription);
    m_guard.close();
}

void ChatDetailScreen::setInput(const QString& text)
{
    if (m_input == text)
        return;
    m_input = text;
    emit inputChanged();
}

void ChatDetailScreen::setSending(bool on)
{
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
}

QCoro::Task<> ChatDetailScreen::_loadHistory()
{
    ApiClient api = AppContext::instance()->api();
    auto history = co_await m_guard.call(inbox::messages(api, m_peerId, historyLimit), m_guard.begin(History));
    if (!history)
        co_return;
    if (history->failed()) {
        // What came live meanwhile stays, or the greeting shows.
        m_load->settle(m_messages->count());
        if (history->message())
            notify(*history->message());
        co_return;
    }
    // The history replaces the list, live messages that came meanwhile included.
    m_messages->setItems(std::move(history->value()));
    // Needed although setItems() may emit countChanged: the constructor's handler ignores it
    // during a load, and an empty history put into an empty list emits nothing.
    m_load->settle(m_messages->count());
    emit scrollToEndRequested();

    auto marked = co_await m_guard.call(inbox::markConversationRead(api, m_peerId));
    if (marked && marked->message())
        notify(*marked->message()); // the history stays
}

QCoro::Task<> ChatDetailScreen::_markReadQuietly()
{
    // The result is dropped, so a failure here shows no notice, unlike the marking in
    // _loadHistory().
    co_await m_guard.call(inbox::markConversationRead(AppContext::instance()->api(), m_peerId));
}

void ChatDetailScreen::_onMessage(const DirectMessage& message)
{
    // Only the peer's messages: the user's own come from the send answer,
    // and another peer's belong to another conversation.
    if (!m_guard.isOpen() || message.senderId != m_peerId || m_messages->contains(message.id))
        return;
    m_messages->append(message);
    emit scrollToEndRequested();
    _markReadQuietly();
}

QCoro::Task<> ChatDetailScreen::_send()
{
    const QString text = m_input.trimmed();
    if (text.isEmpty() || m_sending)
        co_return;
    // Set before the await, so a second call made while the request is running returns at the
    // check above.
    setSending(true);
    setInput(QString());
    auto sent = co_await m_guard.call(inbox::send(AppContext::instance()->api(), m_peerId, text));
    if (!sent)
        co_return; // the page has gone
    if (sent->ok()) {
        m_messages->append(sent->value());
        emit scrollToEndRequested();
    } else {
        // The field was cleared before the request; the trimmed text goes back, so "  hi " returns
        // as "hi".
        setInput(text);
        if (sent->message())
            notify(*sent->message());
    }
    setSending(false);
}
