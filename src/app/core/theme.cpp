#include "theme.h"

#include "config.h"
#include "json_read.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QJSEngine>

namespace {

const std::array<CoverPalette, 6> kCoverPalettes = {{
    {QColor(0xFF, 0x9A, 0x8B), QColor(0xFF, 0x6A, 0x88), QColor(0xFF, 0x99, 0xAC)},
    {QColor(0x8E, 0xA7, 0xFF), QColor(0x72, 0x91, 0xFF), QColor(0xB8, 0xA9, 0xFF)},
    {QColor(0x43, 0xC6, 0xAC), QColor(0x56, 0xB4, 0xE9), QColor(0x7B, 0xE0, 0xC0)},
    {QColor(0xFF, 0xC3, 0x71), QColor(0xFF, 0x8A, 0x5B), QColor(0xFF, 0xB2, 0x6B)},
    {QColor(0xB0, 0x6A, 0xB3), QColor(0x7B, 0x6C, 0xF6), QColor(0xE2, 0x8B, 0xC8)},
    {QColor(0x56, 0xCC, 0xF2), QColor(0x2F, 0x80, 0xED), QColor(0x6F, 0xD6, 0xE8)},
}};

QVariantList toVariantList(const CoverPalette& palette)
{
    return {palette[0], palette[1], palette[2]};
}

} // namespace

QString formatCount(qint64 n)
{
    if (n < 10000)
        return QString::number(n);
    const double x = double(n) / 10000.0;
    return QString::number(x, 'f', x < 10 ? 1 : 0) + QStringLiteral("万");
}

QString starCoinLabel(qint64 n) { return formatCount(n) + QStringLiteral(" 星币"); }

int coverPaletteIndex(const QString& key)
{
    quint64 h = 0;
    for (const QChar c : key)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return int(h % kCoverPalettes.size());
}

CoverPalette coverGradient(const QString& key) { return kCoverPalettes[size_t(coverPaletteIndex(key))]; }

QString resolveAssetUrl(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return {};
    const QString& p = *path;
    if (p.startsWith(QLatin1String("http://")) || p.startsWith(QLatin1String("https://")))
        return p;
    if (p.startsWith(QLatin1Char('/')))
        return AppConfig::apiBase() + p;
    return p;
}

QString timeAgo(const QString& isoDateTime, const QDateTime& now)
{
    if (isoDateTime.isEmpty())
        return {};
    const std::optional<QDateTime> parsed = parseIsoDateTime(isoDateTime);
    if (!parsed || !parsed->isValid())
        return {};
    const QDateTime local = parsed->toLocalTime();
    const qint64 seconds = local.msecsTo(now) / 1000;
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    const qint64 days = seconds / 86400;
    if (days == 1)
        return QStringLiteral("昨天");
    if (days < 7)
        return QString::number(days) + QStringLiteral("天前");
    const QDate date = local.date();
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

QString avatarInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the BMP is two code units; keep the pair together.
    const int length = trimmed.size() > 1 && trimmed.at(0).isHighSurrogate() && trimmed.at(1).isLowSurrogate() ? 2 : 1;
    return trimmed.left(length);
}

AppTheme* AppTheme::instance()
{
    static AppTheme theme;
    return &theme;
}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*)
{
    AppTheme* theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

QVariantList AppTheme::coverPalettes() const
{
    QVariantList all;
    for (const CoverPalette& p : kCoverPalettes)
        all.append(QVariant(toVariantList(p)));
    return all;
}

QString AppTheme::iconFontFamily() const
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Corvane/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

QVariantList AppTheme::coverGradient(const QString& key) const { return toVariantList(::coverGradient(key)); }

QString AppTheme::resolveAssetUrl(const QString& path) const
{
    return ::resolveAssetUrl(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

qreal AppTheme::pointSize(qreal pixels) const
{
    // Text is laid out at the primary screen's logical density.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}
