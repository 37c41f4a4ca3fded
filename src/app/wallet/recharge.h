#pragma once
// "充值中心": the wallet page. Tops up the money balance with a package
// through a payment channel (an order the service creates, then pays), turns
// part of the balance into star coins, and lists the past orders. Opened from
// the profile; every amount travels as integer cents and the service keeps
// the books.
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"
#include "wallet_api.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RechargeScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    // Until the first load ends the page shows only a spinner; a first load
    // that fails shows its message and a retry instead of the page.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

    Q_PROPERTY(GadgetListModelBase* packages READ packageModel CONSTANT)
    Q_PROPERTY(GadgetListModelBase* channels READ channelModel CONSTANT)
    Q_PROPERTY(GadgetListModelBase* orders READ orderModel CONSTANT)

    Q_PROPERTY(QString selectedPackageId READ selectedPackageId NOTIFY selectionChanged)
    Q_PROPERTY(bool hasPackage READ hasPackage NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedChannel READ selectedChannel NOTIFY selectionChanged)
    // "请选择档位", or "确认充值  ¥30".
    Q_PROPERTY(QString rechargeLabel READ rechargeLabel NOTIFY selectionChanged)
    Q_PROPERTY(bool recharging READ recharging NOTIFY rechargingChanged)

    Q_PROPERTY(QString exchangeAmount READ exchangeAmount WRITE setExchangeAmount NOTIFY exchangeAmountChanged)
    // "24 星币" for 2.35.
    Q_PROPERTY(QString exchangePreview READ exchangePreview NOTIFY exchangeAmountChanged)
    Q_PROPERTY(bool exchanging READ exchanging NOTIFY exchangingChanged)

    // From the signed-in user; they follow it.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY userChanged)
    Q_PROPERTY(QString starCoinLine READ starCoinLine NOTIFY userChanged)
    Q_PROPERTY(QString availableText READ availableText NOTIFY userChanged)

public:
    explicit RechargeScreen(QObject* parent = nullptr);

    // How its page starts it: the first load begins.
    void start(const QVariant& args = {}) override;

    Q_INVOKABLE void selectPackage(const QString& id);
    // The id of the package on row `row` ("" past the end).
    Q_INVOKABLE QString packageIdAt(int row) const
    {
        return row >= 0 && row < m_packages->count() ? m_packages->at(row).id : QString();
    }
    Q_INVOKABLE void selectChannel(const QString& code);
    Q_INVOKABLE void recharge() { _recharge(); }
    Q_INVOKABLE void exchange() { _exchange(); }

    QCoro::Task<> _load();
    QCoro::Task<> _recharge();
    QCoro::Task<> _exchange();

    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    const QList<RechargePackage>& packages() const { return m_packages->items(); }
    const QList<wallet::PayChannel>& channels() const { return m_channels->items(); }
    const QList<wallet::Order>& orders() const { return m_orders->items(); }
    GadgetListModelBase* packageModel() const { return m_packages; }
    GadgetListModelBase* channelModel() const { return m_channels; }
    GadgetListModelBase* orderModel() const { return m_orders; }

    const std::optional<RechargePackage>& selectedPackage() const { return m_selected; }
    QString selectedPackageId() const { return m_selected ? m_selected->id : QString(); }
    bool hasPackage() const { return m_selected.has_value(); }
    QString selectedChannel() const { return m_channel; }
    QString rechargeLabel() const;
    bool recharging() const { return m_recharging; }

    QString exchangeAmount() const { return m_exchangeAmount; }
    void setExchangeAmount(const QString& text);
    QString exchangePreview() const;
    bool exchanging() const { return m_exchanging; }

    QString balanceText() const;
    QString starCoinLine() const;
    QString availableText() const;

    // The preview: yuan × 10, halves away from zero (2.35 → "24", 0.05 → "1"),
    // exact at any size; "0" for what is not an amount.
    static QString previewCoins(const QString& text);
    // An order's amount in whole yuan, halves up: "¥15".
    Q_INVOKABLE static QString orderAmountText(qint64 cents);
    // The icon of a payment channel by its code.
    Q_INVOKABLE static QString channelIcon(const QString& code);

signals:
    void loadingChanged();
    void selectionChanged();
    void rechargingChanged();
    void exchangeAmountChanged();
    void exchangingChanged();
    void userChanged();

protected:
    QCoro::Task<> refreshLoad() override { return _load(); }

private:
    enum Load { Everything };
    void setRecharging(bool on);
    void setExchanging(bool on);

    bool m_started = false;
    GadgetListModel<RechargePackage>* m_packages;
    GadgetListModel<wallet::PayChannel>* m_channels;
    GadgetListModel<wallet::Order>* m_orders;
    LoadState* m_load;
    std::optional<RechargePackage> m_selected;
    QString m_channel = QStringLiteral("sandbox");
    bool m_recharging = false;
    QString m_exchangeAmount;
    bool m_exchanging = false;

};
