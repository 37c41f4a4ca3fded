#pragma once
// "打赏合规设置": the platform's gifting rules, the user's reward limits and
// spending reminder, whether their spending shows by name on the rankings,
// their declared age band, the forbidden practices and the latest notices.
// Opened as a page from the profile; the service enforces what is set here.
#include "compliance_api.h"
#include "gadget_list_model.h"
#include "load_state.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ComplianceScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    // The whole page: a centred spinner while a load runs, then the cards.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

    Q_PROPERTY(QString rulesTitle READ rulesTitle NOTIFY dataChanged)
    Q_PROPERTY(QString rulesVersion READ rulesVersion NOTIFY dataChanged)
    Q_PROPERTY(QString rulesContent READ rulesContent NOTIFY dataChanged)
    Q_PROPERTY(QStringList ruleLines READ ruleLines NOTIFY dataChanged)
    Q_PROPERTY(QStringList negativeItems READ negativeItems NOTIFY dataChanged)
    // The notices shown (at most five); roles `title` and `content`.
    Q_PROPERTY(GadgetListModelBase* notices READ noticeModel CONSTANT)

    Q_PROPERTY(QString singleLimitText READ singleLimitText WRITE setSingleLimitText NOTIFY singleLimitTextChanged)
    Q_PROPERTY(QString dailyLimitText READ dailyLimitText WRITE setDailyLimitText NOTIFY dailyLimitTextChanged)
    Q_PROPERTY(bool remindEnabled READ remindEnabled NOTIFY remindChanged)
    Q_PROPERTY(QString reminderSubtitle READ reminderSubtitle NOTIFY dataChanged)

    Q_PROPERTY(bool rankPublic READ rankPublic NOTIFY rankPublicChanged)
    Q_PROPERTY(QString rankSubtitle READ rankSubtitle NOTIFY rankPublicChanged)

    Q_PROPERTY(QString ageBand READ ageBand NOTIFY dataChanged)
    Q_PROPERTY(QString minorStatusLine READ minorStatusLine NOTIFY dataChanged)
    // The chips, in order: {band, label}.
    Q_PROPERTY(QVariantList ageBands READ ageBands CONSTANT)

public:
    explicit ComplianceScreen(QObject* parent = nullptr);

    // How its page starts it: the signed-in user's token is copied into the
    // screen's own client, then the first load begins.
    void start(const QVariant& args = {}) override;
    // The page is going: nothing is applied or told afterwards.

    // From the view.
    Q_INVOKABLE void refresh();
    // Asks for confirmation, then saves both limits.
    Q_INVOKABLE void saveLimits();
    Q_INVOKABLE void setReminder(bool on);
    Q_INVOKABLE void selectAgeBand(const QString& band);
    Q_INVOKABLE void setRankPublic(bool on);

    QCoro::Task<> _load();
    QCoro::Task<> _saveLimits();
    QCoro::Task<> _setReminder(bool on);
    QCoro::Task<> _selectAgeBand(QString band);
    QCoro::Task<> _setRankPublic(bool on);

    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    const ApiClient& api() const { return m_api; }

    QString rulesTitle() const { return m_rules.title; }
    QString rulesVersion() const { return m_rules.version; }
    QString rulesContent() const { return m_rules.content; }
    QStringList ruleLines() const { return m_rules.rules; }
    QStringList negativeItems() const { return m_negative; }
    const QList<compliance::Notice>& notices() const { return m_notices->items(); }
    GadgetListModelBase* noticeModel() const { return m_notices; }

    QString singleLimitText() const { return m_singleLimitText; }
    void setSingleLimitText(const QString& text);
    QString dailyLimitText() const { return m_dailyLimitText; }
    void setDailyLimitText(const QString& text);
    const compliance::RewardLimits& limits() const { return m_limits; }
    bool remindEnabled() const { return m_limits.remindEnabled.value_or(false); }
    QString reminderSubtitle() const { return reminderSubtitleFor(m_limits.remindThresholdCents); }

    bool rankPublic() const { return m_rankPublic; }
    QString rankSubtitle() const;

    QString ageBand() const { return m_minor.ageBand; }
    QString minorStatusLine() const;
    static QVariantList ageBands();

    // "达到 ¥N 时提醒", N the threshold in whole yuan, halves rounded up.
    static QString reminderSubtitleFor(qint64 thresholdCents);
    static QString ageBandText(const QString& band);
    static QString verificationText(const QString& status);

    // The save confirmation.
    static QString saveTitle() { return QStringLiteral("确认修改打赏限额"); }
    static QString saveText()
    {
        return QStringLiteral("依据打赏新规，修改打赏限额需要你二次确认。确认后新限额立即生效。");
    }

signals:
    void loadingChanged();
    void dataChanged();
    void singleLimitTextChanged();
    void dailyLimitTextChanged();
    void remindChanged();
    void rankPublicChanged();

private:
    enum Load { Everything };

    LoadState* m_load;
    ApiClient m_api;
    bool m_started = false;

    compliance::RewardRules m_rules;
    QStringList m_negative;
    GadgetListModel<compliance::Notice>* m_notices;
    compliance::RewardLimits m_limits;
    compliance::MinorProtection m_minor;
    bool m_rankPublic = true;
    QString m_singleLimitText;
    QString m_dailyLimitText;

};
