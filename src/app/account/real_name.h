#pragma once
// The user's real-name verification: what the service says of it, the form
// for a real name and a resident identity card number while unverified or
// rejected, and the waiting or completed card otherwise. Opened as a page;
// the opener refreshes the session when it closes.
#include "load_state.h"
#include "screen_base.h"
#include "streaming_api.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RealNameScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString realName READ realName WRITE setRealName NOTIFY fieldsChanged)
    // Kept in capitals as typed.
    Q_PROPERTY(QString idNumber READ idNumber WRITE setIdNumber NOTIFY fieldsChanged)
    // The page: a spinner until the first status is in, then the cards.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // A reload runs (the pull spinner); the content stays.
    Q_PROPERTY(bool reloading READ reloading NOTIFY loadingChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    // "verified", "pending", "rejected" or "unverified" (any other value).
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY statusChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY statusChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusChanged)
    Q_PROPERTY(bool requiredForStreaming READ requiredForStreaming NOTIFY statusChanged)
    // The masked name, "  ·  " and the masked number; "" without a masked name.
    Q_PROPERTY(QString maskLine READ maskLine NOTIFY statusChanged)
    Q_PROPERTY(QString rejectReason READ rejectReason NOTIFY statusChanged)
    Q_PROPERTY(bool autoApprove READ autoApprove NOTIFY statusChanged)

public:
    explicit RealNameScreen(QObject* parent = nullptr);

    QCoro::Task<> _load();
    QCoro::Task<> _submit();
    // The header's button, the pull and the waiting card's button.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void submit() { _submit(); }
    void start(const QVariant&) override { reload(); }

    QString realName() const { return m_realName; }
    void setRealName(const QString& text);
    QString idNumber() const { return m_idNumber; }
    void setIdNumber(const QString& text);
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    bool reloading() const { return m_awaiting && !loading(); }
    bool submitting() const { return m_submitting; }

    const std::optional<RealNameStatus>& status() const { return m_status; }
    QString statusKey() const;
    QString statusTitle() const;
    QString statusText() const;
    QString statusIcon() const;
    QColor statusColor() const;
    bool requiredForStreaming() const { return m_status && m_status->requiredForStreaming; }
    QString maskLine() const;
    QString rejectReason() const { return m_status ? m_status->rejectReason.value_or(QString()) : QString(); }
    bool autoApprove() const { return m_status && m_status->autoApprove; }

    // 17 digits and a digit or X.
    static bool isIdNumber(const QString& number);

signals:
    void fieldsChanged();
    void loadingChanged();
    void submittingChanged();
    void statusChanged();

private:
    enum Load { Status };
    void setAwaiting(bool on);
    void setStatus(RealNameStatus status);
    void setSubmitting(bool on);

    QString m_realName;
    QString m_idNumber;
    LoadState* m_load;
    // The latest load's answer is still to come.
    bool m_awaiting = false;
    bool m_submitting = false;
    std::optional<RealNameStatus> m_status;
};
