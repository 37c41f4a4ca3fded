#pragma once
// The "送礼物" sheet: pick a category, a gift and a count, agree to the
// gifting rules once per opening, confirm large amounts, send.
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class GiftPanel : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId READ roomId NOTIFY argsChanged)
    // The gifts of the selected category; a tile's roles are Gift's properties.
    Q_PROPERTY(GadgetListModelBase* gifts READ giftModel CONSTANT)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(bool showsCategories READ showsCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString category READ categoryText NOTIFY categoryChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(int count READ count NOTIFY selectionChanged)
    Q_PROPERTY(QList<int> counts READ counts CONSTANT)
    // The gift area: a spinner while a gift list loads, "暂无礼物", or the grid.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The whole send flow is under way (rules, precheck, reminder, send): the
    // pickers are locked so that what is sent is what was prechecked.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool rulesPending READ rulesPending NOTIFY rulesPendingChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY sendLabelChanged)

public:
    explicit GiftPanel(QObject* parent = nullptr);

    // Takes the sheet's arguments {roomId, onSent} and starts the loads.
    Q_INVOKABLE void open(const QVariantMap& args);
    // `onSent` is an object with an invokable onSent(QString giftName, int count).
    void open(const QString& roomId, QObject* onSent);

    Q_INVOKABLE void _pickCategory(const QString& name);
    Q_INVOKABLE void _pickGift(int index);
    Q_INVOKABLE void _pickCount(int count);
    Q_INVOKABLE void _send();

    QString roomId() const { return m_roomId; }
    const QList<Gift>& gifts() const { return m_gifts->items(); }
    GadgetListModelBase* giftModel() const { return m_gifts; }
    const QStringList& categories() const { return m_categories; }
    bool showsCategories() const { return m_categories.size() >= 2; }
    const std::optional<QString>& category() const { return m_category; }
    QString categoryText() const { return m_category.value_or(QString()); }
    const std::optional<Gift>& selectedGift() const { return m_selected; }
    int selectedIndex() const { return m_selectedIndex; }
    bool hasSelection() const { return m_selected.has_value(); }
    int count() const { return m_count; }
    static QList<int> counts() { return { 1, 5, 10, 20, 66, 99 }; }
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    bool sending() const { return m_sending; }
    bool busy() const { return m_busy; }
    bool rulesPending() const { return m_rulesPending; }
    QString balanceText() const;
    QString sendLabel() const;

    // Texts of the two dialogs.
    static QString rulesTitle() { return QStringLiteral("打赏规则提示"); }
    static QString rulesText();
    static QString reminderTitle() { return QStringLiteral("确认打赏"); }
    // `precheck` is the precheck answer; `userStarCoins` the signed-in
    // user's star coins, used when the answer leaves the balance out.
    static QString reminderText(const QString& giftName, int count, qint64 amountCents, const Json& precheck,
        std::optional<qint64> userStarCoins);
    // Cents as yuan with two decimals ("1234" -> "12.34").
    static QString yuanText(qint64 cents);

signals:
    void argsChanged();
    void categoriesChanged();
    void categoryChanged();
    void selectionChanged();
    void sendingChanged();
    void busyChanged();
    void rulesPendingChanged();
    void balanceChanged();
    void sendLabelChanged();
    // After each successful send (the same call as onSent).
    void sent(const QString& giftName, int count);

private:
    enum Load { Categories, Gifts };
    QCoro::Task<> _loadCategories();
    QCoro::Task<> _loadGifts();
    QCoro::Task<> _sendTask();
    QCoro::Task<> _sendWith(Gift gift, int count, bool remindAck);
    void setSending(bool on);
    void setBusy(bool on);

    QString m_roomId;
    QPointer<QObject> m_onSent;
    GadgetListModel<Gift>* m_gifts;
    LoadState* m_load;
    QStringList m_categories;
    std::optional<QString> m_category;
    std::optional<Gift> m_selected;
    int m_selectedIndex = -1;
    int m_count = 1;
    bool m_sending = false;
    bool m_rulesPending = true;
    // The whole send (rules, precheck, dialogs, send) is under way: a second
    // tap must not start a second payment, and the pickers are locked.
    bool m_busy = false;
    bool m_opened = false;
};
