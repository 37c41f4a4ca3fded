#pragma once
// The one way a screen awaits the service. A screen owns a ScreenGuard; every
// wait goes through it:
//
//   auto rooms = co_await m_guard.call(rooms::list(api, query), m_guard.begin(Load::Rooms));
//   if (!rooms) co_return;              // closed, or a newer load started
//   if (rooms->failed()) { notice(rooms->message()); ... }
//
// After the wait the answer is applied only while the screen is still open and,
// for a load, only if no newer load of the same kind has started since: an
// older, slower answer never overwrites a newer one.
#include "api.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// An answer, or what went wrong with it: the text to show for a service
// failure (ApiException), nothing to show for a broken contract.
template <typename T> class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::move(value)); }
    static Outcome failure(std::optional<QString> message)
    {
        Outcome o;
        o.m_message = std::move(message);
        return o;
    }
    // A silent failure that keeps the error of a broken contract.
    static Outcome fault(std::exception_ptr error)
    {
        Outcome o;
        o.m_fault = std::move(error);
        return o;
    }

    bool ok() const { return m_value.has_value(); }
    bool failed() const { return !ok(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    // The text a notice shows; none when the failure is silent.
    const std::optional<QString>& message() const { return m_message; }
    // A broken contract, kept as the error it was: thrown again here, for the
    // screens whose callers hear of such a fault instead of it passing
    // silently. Nothing happens for a success or a service failure.
    void passOnFault() const
    {
        if (m_fault)
            std::rethrow_exception(m_fault);
    }

private:
    Outcome() = default;
    explicit Outcome(T value) : m_value(std::move(value)) { }
    std::optional<T> m_value;
    std::optional<QString> m_message;
    std::exception_ptr m_fault;
};

// Nothing to carry: the outcome of a call whose answer is not read.
struct Done { };

// Turns a call's failure into a value: ApiException gives its message, any
// other error (a reply of the wrong shape) a silent failure that keeps the
// error (Outcome::passOnFault).
template <typename T> QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> call)
{
    try {
        co_return Outcome<T>::success(co_await std::move(call));
    } catch (const ApiException& e) {
        co_return Outcome<T>::failure(e.message);
    } catch (const std::exception&) {
        co_return Outcome<T>::fault(std::current_exception());
    }
}

inline QCoro::Task<Outcome<Done>> attempt(QCoro::Task<> call)
{
    try {
        co_await std::move(call);
        co_return Outcome<Done>::success(Done {});
    } catch (const ApiException& e) {
        co_return Outcome<Done>::failure(e.message);
    } catch (const std::exception&) {
        co_return Outcome<Done>::fault(std::current_exception());
    }
}

// For loads that wait on several calls (each already through the guard): the
// first service failure among the answers, if any, and whether all succeeded.
template <typename... Ts> std::optional<QString> firstMessage(const std::optional<Outcome<Ts>>&... outcomes)
{
    std::optional<QString> message;
    ((message = message ? message : outcomes->message()), ...);
    return message;
}
template <typename... Ts> bool allOk(const std::optional<Outcome<Ts>>&... outcomes)
{
    return (outcomes->ok() && ...);
}

// One load's place in line: the generation it started as, per kind. The
// default ticket is no load: only "still open" applies.
struct LoadTicket {
    int kind = -1;
    quint64 generation = 0;
};

class ScreenGuard {
    struct State {
        bool open = true;
        std::vector<quint64> generations;
    };

public:
    using Ticket = LoadTicket;

    // For waits that are not service calls (a page, a dialog): taken before
    // the wait, true afterwards while the screen is still open.
    class Life {
    public:
        bool isOpen() const { return m_state && m_state->open; }
        explicit operator bool() const { return isOpen(); }

    private:
        friend class ScreenGuard;
        explicit Life(std::shared_ptr<const State> state) : m_state(std::move(state)) { }
        std::shared_ptr<const State> m_state;
    };

    ScreenGuard() : d(std::make_shared<State>()) { }
    ScreenGuard(const ScreenGuard&) = delete;
    ScreenGuard& operator=(const ScreenGuard&) = delete;
    // The screen is going: every wait in flight yields nothing.
    ~ScreenGuard() { close(); }

    bool isOpen() const { return d->open; }
    // Closed screens apply nothing more (their notices included).
    void close() { d->open = false; }
    Life life() const { return Life(d); }

    // Starts a load of this kind; any earlier one of the same kind is stale
    // from now on.
    Ticket begin(int kind)
    {
        if (kind >= int(d->generations.size()))
            d->generations.resize(std::size_t(kind) + 1, 0);
        return Ticket { kind, ++d->generations[std::size_t(kind)] };
    }
    bool isLatest(const Ticket& ticket) const { return stillLatest(*d, ticket); }

    // Awaits the call; yields its outcome only if the screen is still open
    // (and, with a ticket, the load is still the latest of its kind).
    template <typename T> QCoro::Task<std::optional<Outcome<T>>> call(QCoro::Task<T> task, Ticket ticket = {})
    {
        const std::shared_ptr<State> state = d; // the guard may be gone on resumption
        Outcome<T> outcome = co_await attempt(std::move(task));
        if (!state->open || !stillLatest(*state, ticket))
            co_return std::nullopt;
        co_return std::optional<Outcome<T>>(std::move(outcome));
    }
    QCoro::Task<std::optional<Outcome<Done>>> call(QCoro::Task<> task, Ticket ticket = {})
    {
        const std::shared_ptr<State> state = d;
        Outcome<Done> outcome = co_await attempt(std::move(task));
        if (!state->open || !stillLatest(*state, ticket))
            co_return std::nullopt;
        co_return std::optional<Outcome<Done>>(std::move(outcome));
    }

private:
    static bool stillLatest(const State& s, const Ticket& t)
    {
        return t.kind < 0 || (t.kind < int(s.generations.size()) && s.generations[std::size_t(t.kind)] == t.generation);
    }
    std::shared_ptr<State> d;
};
