/*
 * Holds the app's shared look and wording: cover palettes, short counts, relative times, asset
 * URLs, fonts and grid columns. The logic sits mostly in free functions, and AppTheme wraps
 * several of them for QML, converting optionals and palettes to types QML can use. A single static
 * AppTheme serves both C++ and the QML engine. The font and screen functions need a running
 * QGuiApplication.
 */
#include "theme.h"

#include "config.h"
#include "json_read.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QScreen>

namespace {

// coverPaletteIndex() picks by position, so reordering or resizing this table changes the colours
// of existing keys.
const std::array<CoverPalette, 6> kCoverPalettes = { {
    { QColor::fromRgba(0xFFFF9A8B), QColor::fromRgba(0xFFFF6A88), QColor::fromRgba(0xFFFF99AC) },
    { QColor::fromRgba(0xFF8EA7FF), QColor::fromRgba(0xFF7291FF), QColor::fromRgba(0xFFB8A9FF) },
    { QColor::fromRgba(0xFF43C6AC), QColor::fromRgba(0xFF56B4E9), QColor::fromRgba(0xFF7BE0C0) },
    { QColor::fromRgba(0xFFFFC371), QColor::fromRgba(0xFFFF8A5B), QColor::fromRgba(0xFFFFB26B) },
    { QColor::fromRgba(0xFFB06AB3), QColor::fromRgba(0xFF7B6CF6), QColor::fromRgba(0xFFE28BC8) },
    { QColor::fromRgba(0xFF56CCF2), QColor::fromRgba(0xFF2F80ED), QColor::fromRgba(0xFF6FD6E8) },
} };

QVariantList toVariantList(const CoverPalette& palette)
{
    return { palette[0], palette[1], palette[2] };
}

} // namespace

// 9999 stays as it is, 12345 becomes "1.2万" and 123456 becomes "12万": the decimal goes from ten
// units up.
QString formatCount(qint64 n)
{
    if (n < 10000)
        return QString::number(n);
    const double x = double(n) / 10000.0;
    return QString::number(x, 'f', x < 10 ? 1 : 0) + QStringLiteral("万");
}

QString starCoinLabel(qint64 n)
{
    return formatCount(n) + QStringLiteral(" 星币");
}

// A fixed hash gives a key the same palette in every run. "ab" gives 97 * 31 + 98 = 3105, and 3105
// % 6 = 3; an empty key gives 0.
int coverPaletteIndex(const QString& key)
{
    quint64 h = 0;
    for (const QChar c : key)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return int(h % kCoverPalettes.size());
}

CoverPalette coverGradient(const QString& key)
{
    return kCoverPalettes[size_t(coverPaletteIndex(key))];
}

QString resolveAssetUrl(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return {};
    const QString& p = *path;
    if (p.startsWith(QLatin1String("http://")) || p.startsWith(QLatin1String("https://")))
        return p;
    // Only a path with a leading slash gets the API base; other relative forms pass through
    // unchanged.
    if (p.startsWith(QLatin1Char('/')))
        return AppConfig::apiBase() + p;
    return p;
}

QString timeAgo(const QString& isoDateTime, const QDateTime& now)
{
    if (isoDateTime.isEmpty())
        return {};
    const std::optional<QDateTime> parsed = parseIsoDateTime(isoDateTime);
    if (!parsed)
        return {};
    return timeAgo(*parsed, now);
}

QString timeAgo(const QDateTime& at, const QDateTime& now)
{
    if (!at.isValid())
        return {};
    const QDateTime local = at.toLocalTime();
    // Both times are compared as instants; the local conversion matters only for the date printed
    // at the end. A time in the future gives a negative count and reads as just now.
    const qint64 seconds = local.msecsTo(now) / 1000;
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    // Days are full 24-hour spans, not calendar days: 47 hours still gives 1.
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
    // Without this the QML engine would take ownership and try to delete a static object.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void AppTheme::applyApplicationFont()
{
    static const QStringList preferred = { QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"), QStringLiteral("Microsoft YaHei") };
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString& family : preferred)
        if (installed.contains(family))
            families << family;
    // With none of these fonts installed the system default stays; otherwise the list order sets
    // which is tried first.
    if (families.isEmpty())
        return;
    QFont font = QGuiApplication::font();
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

QVariantList AppTheme::coverPalettes() const
{
    QVariantList all;
    // The QVariant wrapper keeps each palette a nested list; appending the bare list would splice
    // its three colours into one flat list.
    for (const CoverPalette& p : kCoverPalettes)
        all.append(QVariant(toVariantList(p)));
    return all;
}

QString AppTheme::iconFontFamily() const
{
    // The static makes the font load once, on first use; a failed load (id -1) falls back to a
    // fixed family name.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Corvane/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

QVariantList AppTheme::coverGradient(const QString& key) const
{
    return toVariantList(::coverGradient(key));
}

QString AppTheme::resolveAssetUrl(const QString& path) const
{
    // The leading :: reaches the free function, which this member's name would otherwise hide.
    return ::resolveAssetUrl(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

qreal AppTheme::pointSize(qreal pixels) const
{
    // Text is laid out at the primary screen's logical density.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi 16 pixels give 12 points; a density of 0 also falls back to 96.
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

// The limits belong to the smaller grid: exactly 700 gives 2 columns, exactly 1100 gives 3.
int roomGridColumns(qreal availableWidth)
{
    if (availableWidth > 1100)
        return 4;
    if (availableWidth > 700)
        return 3;
    return 2;
}
