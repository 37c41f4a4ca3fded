#pragma once
// The one look of the client: colour roles, cover palettes, the soft shadow,
// component defaults, and the formatting helpers users read everywhere.
// The helpers are plain functions for C++; QML reaches them through the
// AppTheme singleton.
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>

class QQmlEngine;
class QJSEngine;

using CoverPalette = std::array<QColor, 3>;

// n below 10000 as it is; otherwise n / 10000 with one decimal below 10, none
// from 10 up, followed by "万".
QString formatCount(qint64 n);
// formatCount followed by " 星币".
QString starCoinLabel(qint64 n);
// The palette a key always gets: a 31-bit hash of its UTF-16 code units,
// modulo the number of palettes.
int coverPaletteIndex(const QString& key);
CoverPalette coverGradient(const QString& key);
// Service asset paths ("/uploads/...") become addresses on the service base;
// absolute addresses and anything else stay as they are.
QString resolveAssetUrl(const std::optional<QString>& path);
// "刚刚", "N分钟前", "N小时前", "昨天", "N天前" or "M月D日"; empty for empty or
// unparsable input. `now` is injectable for tests.
QString timeAgo(const QString& isoDateTime, const QDateTime& now = QDateTime::currentDateTime());
// The same for a time already read; "" when it is not valid.
QString timeAgo(const QDateTime& at, const QDateTime& now = QDateTime::currentDateTime());
// The first character (code point) of the trimmed name, "?" when blank.
QString avatarInitial(const QString& name);
// Columns of a grid of room cards in the given width: 2, 3 above 700, 4
// above 1100.
int roomGridColumns(qreal availableWidth);

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Colour roles.
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor brandStart MEMBER brandStart CONSTANT)
    Q_PROPERTY(QColor brandEnd MEMBER brandEnd CONSTANT)
    Q_PROPERTY(QVariantList brandGradient READ brandGradient CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor alert MEMBER alert CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textHint MEMBER textHint CONSTANT)
    Q_PROPERTY(QColor softFill MEMBER softFill CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    Q_PROPERTY(QColor softPink MEMBER softPink CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    // Backdrop behind modal sheets and dialogs.
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    // Soft fills behind a passed check and behind an explanatory card.
    Q_PROPERTY(QColor successSoft MEMBER successSoft CONSTANT)
    Q_PROPERTY(QColor secondarySoft MEMBER secondarySoft CONSTANT)
    // The stop action's button.
    Q_PROPERTY(QColor alertLight MEMBER alertLight CONSTANT)
    Q_PROPERTY(QVariantList alertGradient READ alertGradient CONSTANT)
    // Waiting and caution (a pending review, a test-only note), and the star
    // that marks a price in star coins.
    Q_PROPERTY(QColor amber MEMBER amber CONSTANT)
    Q_PROPERTY(QColor amberLight MEMBER amberLight CONSTANT)
    Q_PROPERTY(QVariantList amberGradient READ amberGradient CONSTANT)
    Q_PROPERTY(QColor amberSoft MEMBER amberSoft CONSTANT)
    // Contributions and gifts in a room: the rank pill and the gift lines of
    // the chat draw gold on a pale gold fill, their text a darker gold.
    Q_PROPERTY(QColor gold MEMBER gold CONSTANT)
    Q_PROPERTY(QColor goldText MEMBER goldText CONSTANT)
    Q_PROPERTY(QColor goldSoft MEMBER goldSoft CONSTANT)
    Q_PROPERTY(QColor giftLineStart MEMBER giftLineStart CONSTANT)
    Q_PROPERTY(QColor giftLineEnd MEMBER giftLineEnd CONSTANT)
    // The star of the balance, on the brand gradient.
    Q_PROPERTY(QColor paleGold MEMBER paleGold CONSTANT)
    // Warm tones of rankings and gifts: the rank sheet's trophy runs from
    // peach to coral, the floating gift announcement from peach to tangerine;
    // an unselected gift's icon is coral.
    Q_PROPERTY(QColor peach MEMBER peach CONSTANT)
    Q_PROPERTY(QColor coral MEMBER coral CONSTANT)
    Q_PROPERTY(QColor tangerine MEMBER tangerine CONSTANT)
    // The wallet's balance card.
    Q_PROPERTY(QColor walletStart MEMBER walletStart CONSTANT)
    Q_PROPERTY(QColor walletEnd MEMBER walletEnd CONSTANT)
    // A control that is already on (the follow button of a followed host).
    Q_PROPERTY(QColor mutedFill MEMBER mutedFill CONSTANT)
    // Where a picture has not loaded yet.
    Q_PROPERTY(QColor placeholderFill MEMBER placeholderFill CONSTANT)
    // Darkening over video and covers, so white text on them stays readable:
    // the top of the player's controls, a pill over the picture, the foot of
    // a room card's cover.
    Q_PROPERTY(QColor videoScrim MEMBER videoScrim CONSTANT)
    Q_PROPERTY(QColor videoPill MEMBER videoPill CONSTANT)
    Q_PROPERTY(QColor coverShade MEMBER coverShade CONSTANT)

    // The six cover palettes, each a list of three colours.
    Q_PROPERTY(QVariantList coverPalettes READ coverPalettes CONSTANT)

    // The soft shadow of cards and round buttons.
    Q_PROPERTY(QColor softShadowColor MEMBER softShadowColor CONSTANT)
    Q_PROPERTY(qreal softShadowOffsetY MEMBER softShadowOffsetY CONSTANT)
    Q_PROPERTY(qreal softShadowBlur MEMBER softShadowBlur CONSTANT)

    // Component defaults.
    Q_PROPERTY(qreal cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(qreal buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(qreal buttonLabelSize MEMBER buttonLabelSize CONSTANT)
    Q_PROPERTY(int buttonLabelWeight MEMBER buttonLabelWeight CONSTANT)
    Q_PROPERTY(qreal outlinedBorderWidth MEMBER outlinedBorderWidth CONSTANT)
    Q_PROPERTY(qreal chipRadius MEMBER chipRadius CONSTANT)
    Q_PROPERTY(qreal chipLabelSize MEMBER chipLabelSize CONSTANT)
    Q_PROPERTY(int chipLabelWeight MEMBER chipLabelWeight CONSTANT)
    Q_PROPERTY(qreal fieldRadius MEMBER fieldRadius CONSTANT)
    Q_PROPERTY(qreal fieldFocusedBorderWidth MEMBER fieldFocusedBorderWidth CONSTANT)
    Q_PROPERTY(qreal fieldHintSize MEMBER fieldHintSize CONSTANT)
    Q_PROPERTY(qreal noticeRadius MEMBER noticeRadius CONSTANT)
    Q_PROPERTY(qreal noticeTextSize MEMBER noticeTextSize CONSTANT)
    Q_PROPERTY(qreal sheetRadius MEMBER sheetRadius CONSTANT)
    Q_PROPERTY(qreal dialogRadius MEMBER dialogRadius CONSTANT)
    Q_PROPERTY(qreal dividerThickness MEMBER dividerThickness CONSTANT)
    Q_PROPERTY(qreal headerHeight MEMBER headerHeight CONSTANT)
    Q_PROPERTY(qreal headerTitleSize MEMBER headerTitleSize CONSTANT)
    Q_PROPERTY(qreal headerIconSize MEMBER headerIconSize CONSTANT)

    // Text scale: sizes and weights (QML Font.* weight values).
    Q_PROPERTY(qreal headlineLargeSize MEMBER headlineLargeSize CONSTANT)
    Q_PROPERTY(int headlineLargeWeight MEMBER headlineLargeWeight CONSTANT)
    Q_PROPERTY(qreal headlineMediumSize MEMBER headlineMediumSize CONSTANT)
    Q_PROPERTY(int headlineMediumWeight MEMBER headlineMediumWeight CONSTANT)
    Q_PROPERTY(qreal titleLargeSize MEMBER titleLargeSize CONSTANT)
    Q_PROPERTY(int titleLargeWeight MEMBER titleLargeWeight CONSTANT)
    Q_PROPERTY(qreal titleMediumSize MEMBER titleMediumSize CONSTANT)
    Q_PROPERTY(int titleMediumWeight MEMBER titleMediumWeight CONSTANT)
    Q_PROPERTY(qreal bodyLargeSize MEMBER bodyLargeSize CONSTANT)
    Q_PROPERTY(qreal bodyMediumSize MEMBER bodyMediumSize CONSTANT)
    Q_PROPERTY(qreal bodySmallSize MEMBER bodySmallSize CONSTANT)

    // The icon font (Material Icons, drawn by ligature name).
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)

public:
    // The process-wide theme, for C++ and for every QML engine.
    static AppTheme* instance();
    static AppTheme* create(QQmlEngine*, QJSEngine*);
    // Makes the first installed Simplified Chinese UI font (its Latin letters
    // included) the application's default, so mixed texts use one typeface.
    // Call once at start, before any view is loaded.
    static void applyApplicationFont();

    const QColor accent = QColor::fromRgba(0xFFFF4D6A);
    const QColor brandStart = QColor::fromRgba(0xFFFF7A6B);
    const QColor brandEnd = QColor::fromRgba(0xFFFF3D6E);
    const QColor secondary = QColor::fromRgba(0xFF6C5CE7);
    const QColor alert = QColor::fromRgba(0xFFFF3B5C);
    const QColor success = QColor::fromRgba(0xFF10B981);
    const QColor textPrimary = QColor::fromRgba(0xFF1B2035);
    const QColor textSecondary = QColor::fromRgba(0xFF848DA3);
    const QColor textHint = QColor::fromRgba(0xFFB4BBCB);
    const QColor softFill = QColor::fromRgba(0xFFF1F4FA);
    const QColor hairline = QColor::fromRgba(0xFFE9EDF5);
    const QColor pageBackground = QColor::fromRgba(0xFFF6F8FC);
    const QColor softPink = QColor::fromRgba(0xFFFFEFF2);
    const QColor surface = QColor::fromRgba(0xFFFFFFFF);
    const QColor scrim = QColor::fromRgba(0x66000000);
    const QColor successSoft = QColor::fromRgba(0xFFE6F8F1);
    const QColor secondarySoft = QColor::fromRgba(0xFFF0EEFF);
    const QColor alertLight = QColor::fromRgba(0xFFFF5A6E);
    const QColor amber = QColor::fromRgba(0xFFFFB020);
    const QColor amberLight = QColor::fromRgba(0xFFFFC247);
    const QColor amberSoft = QColor::fromRgba(0xFFFFF5E3);
    const QColor gold = QColor::fromRgba(0xFFE58A00);
    const QColor goldText = QColor::fromRgba(0xFFB45F00);
    const QColor goldSoft = QColor::fromRgba(0xFFFFF4E0);
    const QColor giftLineStart = QColor::fromRgba(0xFFFFF4D6);
    const QColor giftLineEnd = QColor::fromRgba(0xFFFFE3B0);
    const QColor paleGold = QColor::fromRgba(0xFFFFE27A);
    const QColor peach = QColor::fromRgba(0xFFFFC371);
    const QColor coral = QColor::fromRgba(0xFFFF8A5B);
    const QColor tangerine = QColor::fromRgba(0xFFFF8A00);
    const QColor walletStart = QColor::fromRgba(0xFFFF6B6B);
    const QColor walletEnd = QColor::fromRgba(0xFFFF9F43);
    const QColor mutedFill = QColor::fromRgba(0xFFF2F4F8);
    const QColor placeholderFill = QColor::fromRgba(0xFFE6E8EF);
    // Black at 60 %, 50 % and 20 %.
    const QColor videoScrim = QColor::fromRgba(0x99000000);
    const QColor videoPill = QColor::fromRgba(0x80000000);
    const QColor coverShade = QColor::fromRgba(0x33000000);

    // Primary text at 5 % opacity.
    const QColor softShadowColor = QColor::fromRgba(0x0D1B2035);
    const qreal softShadowOffsetY = 6;
    const qreal softShadowBlur = 18;

    const qreal cardRadius = 20;
    const qreal buttonRadius = 14;
    const qreal buttonLabelSize = 15;
    const int buttonLabelWeight = 600;
    const qreal outlinedBorderWidth = 1.4;
    const qreal chipRadius = 20;
    const qreal chipLabelSize = 12;
    const int chipLabelWeight = 600;
    const qreal fieldRadius = 14;
    const qreal fieldFocusedBorderWidth = 1.5;
    const qreal fieldHintSize = 14;
    const qreal noticeRadius = 12;
    const qreal noticeTextSize = 13;
    const qreal sheetRadius = 24;
    const qreal dialogRadius = 20;
    const qreal dividerThickness = 1;
    const qreal headerHeight = 56;
    const qreal headerTitleSize = 20;
    const qreal headerIconSize = 22;

    const qreal headlineLargeSize = 26;
    const int headlineLargeWeight = 800;
    const qreal headlineMediumSize = 22;
    const int headlineMediumWeight = 700;
    const qreal titleLargeSize = 18;
    const int titleLargeWeight = 700;
    const qreal titleMediumSize = 15;
    const int titleMediumWeight = 600;
    const qreal bodyLargeSize = 15;
    const qreal bodyMediumSize = 13;
    const qreal bodySmallSize = 12;

    QVariantList brandGradient() const { return { brandStart, brandEnd }; }
    QVariantList alertGradient() const { return { alertLight, alert }; }
    QVariantList amberGradient() const { return { amberLight, amber }; }
    QVariantList coverPalettes() const;
    // Loads the bundled icon font on first use.
    QString iconFontFamily() const;

    Q_INVOKABLE QString formatCount(qint64 n) const { return ::formatCount(n); }
    Q_INVOKABLE QString starCoinLabel(qint64 n) const { return ::starCoinLabel(n); }
    // The three colours, top-left to bottom-right.
    Q_INVOKABLE QVariantList coverGradient(const QString& key) const;
    // An empty text stands for "none".
    Q_INVOKABLE QString resolveAssetUrl(const QString& path) const;
    Q_INVOKABLE QString timeAgo(const QString& isoDateTime) const { return ::timeAgo(isoDateTime); }
    // For a record's time (a date in QML).
    Q_INVOKABLE QString timeAgoAt(const QDateTime& at) const { return ::timeAgo(at); }
    Q_INVOKABLE QString avatarInitial(const QString& name) const { return ::avatarInitial(name); }
    // The point size that draws text `pixels` high, for sizes between whole
    // pixels (font.pixelSize only takes integers).
    Q_INVOKABLE qreal pointSize(qreal pixels) const;
    // The colour at the given opacity (0..1).
    Q_INVOKABLE QColor withAlpha(const QColor& color, qreal alpha) const
    {
        QColor c = color;
        c.setAlphaF(float(alpha));
        return c;
    }

private:
    AppTheme() = default;
};
