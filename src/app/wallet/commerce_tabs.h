#pragma once
// The four tabs of "收益中心". Each tab object is made when its page comes
// into view, copies the signed-in token into a client of its own at that
// moment (a later sign-in elsewhere is not seen by it) and loads at once.
// When its page leaves the view the object goes, and every answer still on
// its way is dropped.
#include "api.h"
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One row of the earnings list, as shown.
struct EarningRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString amountText MEMBER amountText CONSTANT)
public:
    QString title;
    QString subtitle;
    QString amountText;
    static EarningRow of(const EarningItem& item);
};

// One row of the withdrawal history, as shown.
struct WithdrawalRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString channelIcon MEMBER channelIcon CONSTANT)
    Q_PROPERTY(QString statusText MEMBER statusText CONSTANT)
    Q_PROPERTY(bool paid MEMBER paid CONSTANT)
public:
    QString title;
    QString subtitle;
    QString channelIcon;
    QString statusText;
    bool paid = false;
    static WithdrawalRow of(const Withdrawal& w);
};

// One row of the guild list. `guildId` because a QML property cannot be
// called `id`; `joined` marks the user's own guild.
struct GuildRow {
    Q_GADGET
    Q_PROPERTY(QString guildId MEMBER guildId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(bool joined MEMBER joined CONSTANT)
public:
    QString guildId;
    QString name;
    QString subtitle;
    bool joined = false;
    static GuildRow of(const Guild& g, const std::optional<Guild>& mine);
};

// One star-coin ledger row, as shown.
struct StarCoinRow {
    Q_GADGET
    Q_PROPERTY(QString kindLabel MEMBER kindLabel CONSTANT)
    Q_PROPERTY(QString remark MEMBER remark CONSTANT)
    Q_PROPERTY(QString amountText MEMBER amountText CONSTANT)
    Q_PROPERTY(bool negative MEMBER negative CONSTANT)
    Q_PROPERTY(QString balanceText MEMBER balanceText CONSTANT)
public:
    QString kindLabel;
    QString remark;
    QString amountText;
    bool negative = false;
    QString balanceText;
    static StarCoinRow of(const StarCoinTxn& t);
};

// What the four tabs share: the private client, the load's state and the
// guard that drops answers once the tab has gone.
class CommerceTab : public ScreenBase {
    Q_OBJECT
    QML_ANONYMOUS
    // The centred spinner of the whole tab while a load runs; then the tab,
    // empty when its list has no rows, or a first load's failure with a retry.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    const ApiClient& api() const { return m_api; }

    // Pull-to-refresh and the retry of a view: the tab's load again.
    Q_INVOKABLE void reload() { startLoad(); }
    // The view is going: nothing is applied or told afterwards.

signals:
    void loadingChanged();

protected:
    explicit CommerceTab(QObject* parent);
    virtual void startLoad() = 0;
    // A load begins: the tab goes behind the spinner.
    void beginLoading() { m_load->start(); }
    // A load's answer is on view, with `rows` rows in the tab's list.
    void endLoading(qsizetype rows);
    // A load failed. Over an earlier answer the message is a notice (none for
    // a reply of the wrong shape) and the answer stays, `rows` rows of it;
    // with nothing loaded yet the tab shows the failure and its retry.
    void failLoading(const std::optional<QString>& message, qsizetype rows);

    ApiClient m_api;
    LoadState* m_load;

private:
    bool m_answered = false;
};

// "收益": the totals, the split between host, platform and guild, the
// settlements and one row per gift earning.
class EarningsTab : public CommerceTab {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString withdrawableText READ withdrawableText NOTIFY dataChanged)
    Q_PROPERTY(QString grossText READ grossText NOTIFY dataChanged)
    Q_PROPERTY(QString hostText READ hostText NOTIFY dataChanged)
    Q_PROPERTY(QString orderCountText READ orderCountText NOTIFY dataChanged)
    // The split card's three rows: {label: "主播 60%", amount: "¥0.00"}.
    Q_PROPERTY(QVariantList splitRows READ splitRows NOTIFY dataChanged)
    // "结算 ¥128 · pending", in the order received.
    Q_PROPERTY(QStringList settlementChips READ settlementChips NOTIFY dataChanged)
    // Roles are EarningRow's.
    Q_PROPERTY(GadgetListModelBase* items READ itemModel CONSTANT)

public:
    struct Ratios {
        int host = 60;
        int platform = 30;
        int guild = 10;
        bool operator==(const Ratios&) const = default;
    };
    // The fixed 60/30/10 without a summary or without income.
    static Ratios ratiosFor(const std::optional<EarningsSummary>& summary);

    explicit EarningsTab(QObject* parent = nullptr);

    const std::optional<EarningsSummary>& summary() const { return m_summary; }
    const QList<EarningItem>& earningItems() const { return m_items; }
    const QList<Settlement>& settlements() const { return m_settlements; }
    GadgetListModel<EarningRow>* rows() const { return m_rows; }
    GadgetListModelBase* itemModel() const { return m_rows; }

    QString withdrawableText() const;
    QString grossText() const;
    QString hostText() const;
    QString orderCountText() const;
    QVariantList splitRows() const;
    QStringList settlementChips() const;

    Q_INVOKABLE void createSettlement() { _createSettlement(); }

    QCoro::Task<> _load();
    QCoro::Task<> _createSettlement();

signals:
    void dataChanged();

protected:
    void startLoad() override { _load(); }

private:
    enum Load { Everything };
    std::optional<EarningsSummary> m_summary;
    QList<EarningItem> m_items;
    QList<Settlement> m_settlements;
    GadgetListModel<EarningRow>* m_rows;
};

// "提现": the withdrawable amount, the request form and the history.
class WithdrawTab : public CommerceTab {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString withdrawableText READ withdrawableText NOTIFY dataChanged)
    Q_PROPERTY(QString minimumText READ minimumText NOTIFY dataChanged)
    // The chips, in order: {code, name}.
    Q_PROPERTY(QVariantList channels READ channelChips NOTIFY dataChanged)
    Q_PROPERTY(QString selectedChannel READ selectedChannel NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    Q_PROPERTY(QString accountText READ accountText WRITE setAccountText NOTIFY accountTextChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    // Roles are WithdrawalRow's.
    Q_PROPERTY(GadgetListModelBase* withdrawals READ withdrawalModel CONSTANT)

public:
    static QString noChannelText() { return QStringLiteral("暂无可用的提现方式，请稍后下拉刷新"); }
    static QString submittedText() { return QStringLiteral("提现申请已提交，等待审核"); }
    static QString accountMissingText() { return QStringLiteral("请填写收款账号"); }
    // "提现金额不得低于 ¥10" for a minimum of 1000 cents.
    static QString belowMinimumText(qint64 minCents);

    explicit WithdrawTab(QObject* parent = nullptr);

    qint64 withdrawableCents() const { return m_withdrawableCents; }
    qint64 minCents() const { return m_minCents; }
    const QStringList& channelCodes() const { return m_channels; }
    QVariantList channelChips() const;
    QString selectedChannel() const { return m_selected; }
    const QList<Withdrawal>& withdrawalList() const { return m_withdrawals; }
    GadgetListModel<WithdrawalRow>* rows() const { return m_rows; }
    GadgetListModelBase* withdrawalModel() const { return m_rows; }
    QString withdrawableText() const;
    QString minimumText() const;
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString& text);
    QString accountText() const { return m_accountText; }
    void setAccountText(const QString& text);
    bool submitting() const { return m_submitting; }

    // Only a code among the offered channels can be selected.
    Q_INVOKABLE void selectChannel(const QString& code);
    Q_INVOKABLE void submit() { _submit(); }

    QCoro::Task<> _load();
    QCoro::Task<> _submit();

signals:
    void dataChanged();
    void selectedChannelChanged();
    void amountTextChanged();
    void accountTextChanged();
    void submittingChanged();

protected:
    void startLoad() override { _load(); }

private:
    enum Load { Everything };
    void setSubmitting(bool on);

    qint64 m_withdrawableCents = 0;
    qint64 m_minCents = 1000;
    QStringList m_channels;
    QString m_selected = QStringLiteral("alipay");
    QList<Withdrawal> m_withdrawals;
    GadgetListModel<WithdrawalRow>* m_rows;
    QString m_amountText;
    QString m_accountText;
    bool m_submitting = false;
};

// "公会": the user's guild (or the way to found one) and every guild.
class GuildTab : public CommerceTab {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasGuild READ hasGuild NOTIFY dataChanged)
    Q_PROPERTY(QString myGuildName READ myGuildName NOTIFY dataChanged)
    Q_PROPERTY(QString myGuildMembers READ myGuildMembers NOTIFY dataChanged)
    Q_PROPERTY(QString myGuildDescription READ myGuildDescription NOTIFY dataChanged)
    // Roles are GuildRow's.
    Q_PROPERTY(GadgetListModelBase* guilds READ guildModel CONSTANT)

public:
    static QString nameTooShortText() { return QStringLiteral("公会名称至少 2 个字"); }

    explicit GuildTab(QObject* parent = nullptr);

    const std::optional<Guild>& myGuild() const { return m_mine; }
    const QList<Guild>& guildList() const { return m_guilds; }
    GadgetListModel<GuildRow>* rows() const { return m_rows; }
    GadgetListModelBase* guildModel() const { return m_rows; }
    bool hasGuild() const { return m_mine.has_value(); }
    QString myGuildName() const { return m_mine ? m_mine->name : QString(); }
    QString myGuildMembers() const;
    QString myGuildDescription() const { return m_mine ? m_mine->description : QString(); }

    // "创建公会": asks for the name in a sheet, then founds it.
    Q_INVOKABLE void createGuild() { _createGuild(); }
    // The "加入" of a list row.
    Q_INVOKABLE void join(int row);
    Q_INVOKABLE void leave() { _leave(); }

    QCoro::Task<> _load();
    QCoro::Task<> _createGuild();
    QCoro::Task<> _join(QString guildId);
    QCoro::Task<> _leave();

signals:
    void dataChanged();

protected:
    void startLoad() override { _load(); }

private:
    enum Load { Everything };
    // A create, join or leave: its notice and a new load when it went through.
    QCoro::Task<> _change(QCoro::Task<> call, QString doneText);

    std::optional<Guild> m_mine;
    QList<Guild> m_guilds;
    GadgetListModel<GuildRow>* m_rows;
};

// "星币": the balance (the signed-in user's, kept current) and the ledger.
class StarCoinTab : public CommerceTab {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceChanged)
    // Roles are StarCoinRow's.
    Q_PROPERTY(GadgetListModelBase* transactions READ transactionModel CONSTANT)

public:
    explicit StarCoinTab(QObject* parent = nullptr);

    qint64 balance() const;
    QString balanceText() const { return QString::number(balance()); }
    const QList<StarCoinTxn>& transactions() const { return m_transactions; }
    GadgetListModel<StarCoinRow>* rows() const { return m_rows; }
    GadgetListModelBase* transactionModel() const { return m_rows; }

    QCoro::Task<> _load();

signals:
    void balanceChanged();

protected:
    void startLoad() override { _load(); }

private:
    enum Load { Everything };
    QList<StarCoinTxn> m_transactions;
    GadgetListModel<StarCoinRow>* m_rows;
};
