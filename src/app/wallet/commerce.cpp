/*
 * Turns wallet codes and numbers into what the money tabs show, and keeps which of the page's tabs
 * is on view. The commerce functions hold no state: channelName and withdrawalStatusText hand
 * unknown codes back unchanged, and an unusable amount comes back as no value. CommerceScreen
 * opens in two steps, the tab index first and the started flag after it; later changes go through
 * setCurrentTab, which keeps the index in range.
 */
#include "commerce.h"

#include "money.h"

#include <QVariantMap>
#include <algorithm>
#include <climits>

namespace commerce {

int percentOf(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return 0;
    // Both within ±10^15: part × 100 and twice a remainder fit in 64 bits.
    const qint64 scaled = part * 100;
    qint64 quotient = scaled / whole;
    // The remainder has the sign of part, so its size is doubled and compared with whole. 1 of 8
    // gives 100 / 8 = 12, remainder 4, and 2 × 4 >= 8 makes it 13; -1 of 8 gives -13.
    const qint64 remainder = scaled % whole;
    if (2 * (remainder < 0 ? -remainder : remainder) >= whole)
        quotient += scaled < 0 ? -1 : 1;
    return int(std::clamp<qint64>(quotient, INT_MIN, INT_MAX));
}

namespace {

struct Channel {
    const char* code;
    const char* name;
    const char* icon;
};
constexpr Channel channels[] = {
    { "alipay", "支付宝", "account_balance_wallet" },
    { "wechat", "微信", "chat" },
    { "bank", "银行卡", "account_balance" },
};

const Channel* findChannel(const QString& code)
{
    for (const Channel& c : channels)
        if (code == QLatin1String(c.code))
            return &c;
    return nullptr;
}

} // namespace

QString channelName(const QString& code)
{
    const Channel* c = findChannel(code);
    // The table's names are UTF-8 bytes; a Latin-1 conversion would garble them.
    return c ? QString::fromUtf8(c->name) : code;
}

QString channelIcon(const QString& code)
{
    const Channel* c = findChannel(code);
    return c ? QString::fromUtf8(c->icon) : QStringLiteral("payment");
}

QString withdrawalStatusText(const QString& status)
{
    if (status == QLatin1String("pending"))
        return QStringLiteral("待审核");
    if (status == QLatin1String("approved"))
        return QStringLiteral("待打款");
    if (status == QLatin1String("paid"))
        return QStringLiteral("已打款");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("已驳回");
    return status;
}

std::optional<qint64> yuanFieldCents(const QString& text)
{
    const std::optional<qint64> yuan = money::parseWhole(text);
    // Beyond 10^13 yuan the cents would leave what any record holds.
    constexpr qint64 maxYuan = 10'000'000'000'000;
    if (!yuan || *yuan > maxYuan || *yuan < -maxYuan)
        return std::nullopt;
    return *yuan * 100;
}

bool guildNameLongEnough(const QString& name)
{
    return name.trimmed().size() >= 2;
}

QString starCoinAmountText(qint64 amount)
{
    return amount < 0 ? QString::number(amount) : QStringLiteral("+") + QString::number(amount);
}

} // namespace commerce

CommerceScreen::CommerceScreen(QObject* parent) : QObject(parent)
{
}

void CommerceScreen::start(const QVariant& args)
{
    if (m_started)
        return;
    // The tab is set while started is still false, so whoever reacts to startedChanged already
    // reads the right index.
    setCurrentTab(tabFromArgs(args));
    m_started = true;
    emit startedChanged();
}

int CommerceScreen::tabFromArgs(const QVariant& args)
{
    const QVariant tab = args.toMap().value(QStringLiteral("tab"));
    bool ok = false;
    const int index = tab.toInt(&ok);
    if (!ok)
        return 0;
    return std::clamp(index, 0, tabCount - 1);
}

void CommerceScreen::setCurrentTab(int index)
{
    index = std::clamp(index, 0, tabCount - 1);
    if (index == m_current)
        return;
    m_current = index;
    emit currentTabChanged();
}

void CommerceScreen::stepTab(int delta)
{
    // The second modulo is for steps to the left, as % keeps the sign: from tab 0, -1 % 4 is -1,
    // plus 4 is 3, the last tab.
    setCurrentTab(((m_current + delta) % tabCount + tabCount) % tabCount);
}

QStringList CommerceScreen::tabTitles()
{
    return { QStringLiteral("收益"), QStringLiteral("提现"), QStringLiteral("公会"), QStringLiteral("星币") };
}
