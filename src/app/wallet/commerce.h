#pragma once
// "收益中心": the page with the four money tabs (earnings, withdrawal, guilds,
// star-coin ledger). The page itself only knows which tab is on view; each
// tab is its own object (commerce_tabs.h), built when it comes into view and
// dropped when it leaves.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The texts the money tabs share; integer arithmetic on cents throughout.
namespace commerce {

// part × 100 ÷ whole as an integer percentage, halves away from zero.
// `whole` must be positive.
int percentOf(qint64 part, qint64 whole);

// A withdrawal channel code's display name and icon (unknown codes show as
// themselves with a generic payment icon).
QString channelName(const QString& code);
QString channelIcon(const QString& code);
// A withdrawal status as the user reads it; only "paid" is shown in green.
QString withdrawalStatusText(const QString& status);
inline bool withdrawalPaid(const QString& status)
{
    return status == QLatin1String("paid");
}

// The amount field: the trimmed text as whole yuan, in cents. None for
// anything else (decimals, letters, blank, full-width digits, or beyond the
// range the service's records can hold).
std::optional<qint64> yuanFieldCents(const QString& text);

// A guild name is long enough with two UTF-16 units after trimming.
bool guildNameLongEnough(const QString& name);

// A star-coin change: "-30" as it is, "+0" and "+100" with a plus.
QString starCoinAmountText(qint64 amount);

} // namespace commerce

class CommerceScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // 0 收益, 1 提现, 2 公会, 3 星币.
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    // Set once the first tab is chosen: no tab is built before, so opening
    // on "公会" never loads "收益" on the way.
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    static constexpr int tabCount = 4;

    explicit CommerceScreen(QObject* parent = nullptr);

    // How its page starts it: {tab: n} chooses the first tab (clamped).
    Q_INVOKABLE void start(const QVariant& args = {});

    bool started() const { return m_started; }
    int currentTab() const { return m_current; }
    void setCurrentTab(int index);
    // Arrow keys and Ctrl+Tab: the next or previous tab, wrapping around.
    Q_INVOKABLE void stepTab(int delta);
    static QStringList tabTitles();

    // The first tab for the page's arguments.
    static int tabFromArgs(const QVariant& args);

signals:
    void currentTabChanged();
    void startedChanged();

private:
    int m_current = 0;
    bool m_started = false;
};
