/*
 * Draws the static pictures in code and hands them out as PNG bytes. A request path goes through
 * png(), which checks its shape, then render(), which checks the number, looks in the memory cache
 * and only on a miss draws and encodes. Each drawing depends on nothing but its index, so a
 * picture looks the same after a restart. The cache drops nothing, but it can't outgrow the fixed
 * set of pictures because numbers are checked before it is touched.
 */
#include "images.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QtMath>

namespace localsvc {

namespace {

struct Palette {
    QColor from;
    QColor to;
};

const Palette kPalettes[] = {
    { QColor(0xFF, 0x6B, 0x6B), QColor(0xFF, 0x8E, 0xC7) },
    { QColor(0x5B, 0x8D, 0xEF), QColor(0x8E, 0x6B, 0xFF) },
    { QColor(0x22, 0xC1, 0xC3), QColor(0x4B, 0x7B, 0xEC) },
    { QColor(0xFF, 0xA6, 0x3D), QColor(0xFF, 0x5E, 0x62) },
    { QColor(0x43, 0xC6, 0xAC), QColor(0x19, 0x16, 0x54) },
    { QColor(0xF8, 0x57, 0xA6), QColor(0xFF, 0x58, 0x58) },
    { QColor(0x7F, 0x7F, 0xD5), QColor(0x91, 0xEA, 0xE4) },
    { QColor(0xFD, 0xC8, 0x30), QColor(0xF3, 0x73, 0x35) },
    { QColor(0x0F, 0x20, 0x27), QColor(0x2C, 0x53, 0x64) },
    { QColor(0xEE, 0x9C, 0xA7), QColor(0xFF, 0xDD, 0xE1) },
    { QColor(0x3A, 0x1C, 0x71), QColor(0xFF, 0xAF, 0x7B) },
    { QColor(0x13, 0x54, 0x7A), QColor(0x80, 0xD0, 0xC7) },
};
// Taken from the array so that the modulo lookups stay in range when a palette is added. A new
// count also changes which palette many pictures get.
constexpr int kPaletteCount = int(sizeof(kPalettes) / sizeof(kPalettes[0]));

QByteArray encode(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, as a buffer has no file extension to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A 16:9 scene: a gradient sky with one of a few motifs.
QImage cover(int index)
{
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    // The step of 5 shares no factor with the 12 palettes, so covers 1 to 8 get different ones: 5,
    // 10, 3, 8, 1, 6, 11, 4.
    const Palette& p = kPalettes[(index * 5) % kPaletteCount];
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 640, 360);
    sky.setColorAt(0, p.from);
    sky.setColorAt(1, p.to);
    // Paints every pixel, which is why this image needs no fill() first, unlike the avatar and the
    // gift icon.
    painter.fillRect(image.rect(), sky);

    // Covers 1 to 8 use each motif twice; 4 and 8 get the lights, 1 and 5 the mountains.
    switch (index % 4) {
    case 0: // soft lights
        for (int i = 0; i < 14; ++i) {
            // Multipliers and modulo scatter the lights without a random source, so the result is
            // repeatable. For index 4 the first light sits at (212, 116) with radius 18; radii
            // stay between 18 and 63.
            const qreal x = (i * 97 + index * 53) % 640;
            const qreal y = (i * 61 + index * 29) % 300;
            const qreal r = 18 + (i * 13) % 46;
            QRadialGradient glow(QPointF(x, y), r);
            glow.setColorAt(0, QColor(255, 255, 255, 150));
            glow.setColorAt(1, QColor(255, 255, 255, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(QPointF(x, y), r, r);
        }
        break;
    case 1: { // mountains under a sun
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 170));
        painter.drawEllipse(QPointF(470, 120), 46, 46);
        // Layers go from back to front. Each base line is 40 lower on the screen (230, 270, 310)
        // and each fill is darker (alpha 40, 70, 100), so nearer ridges cover farther ones.
        for (int layer = 0; layer < 3; ++layer) {
            QPainterPath ridge;
            ridge.moveTo(0, 360);
            const qreal base = 230 + layer * 40;
            for (int x = 0; x <= 640; x += 80) {
                // y grows downwards, so subtracting lifts the ridge, by at most 60. The layer and
                // index terms shift the sine so that ridges don't line up.
                const qreal peak = base - 60 * qAbs(qSin((x + layer * 90 + index * 40) / 120.0));
                ridge.lineTo(x, peak);
            }
            // Runs down to the bottom corner before closing, so that the area under the ridge is
            // filled.
            ridge.lineTo(640, 360);
            ridge.closeSubpath();
            painter.setBrush(QColor(0, 0, 0, 40 + layer * 30));
            painter.drawPath(ridge);
        }
        break;
    }
    case 2: // waves
        painter.setBrush(Qt::NoBrush);
        for (int line = 0; line < 9; ++line) {
            QPainterPath wave;
            // The nine lines start from y 60 to 332 and swing by 16, so the lowest reaches 348 and
            // stays inside the 360 high image.
            const qreal y0 = 60 + line * 34;
            for (int x = 0; x <= 640; x += 8) {
                const QPointF pt(x, y0 + 16 * qSin((x + line * 40 + index * 25) / 55.0));
                if (x == 0)
                    wave.moveTo(pt);
                else
                    wave.lineTo(pt);
            }
            painter.setPen(QPen(QColor(255, 255, 255, 60 + line * 12), 3));
            painter.drawPath(wave);
        }
        break;
    default: // stage lights
        painter.setPen(Qt::NoPen);
        for (int beam = 0; beam < 4; ++beam) {
            QPainterPath cone;
            // Beams start at x 80, 240, 400 and 560 and are 180 wide at the bottom, so neighbours
            // overlap by 20 there.
            const qreal x = 80 + beam * 160;
            cone.moveTo(x, 0);
            cone.lineTo(x - 90, 360);
            cone.lineTo(x + 90, 360);
            cone.closeSubpath();
            QLinearGradient light(x, 0, x, 360);
            light.setColorAt(0, QColor(255, 255, 255, 120));
            light.setColorAt(1, QColor(255, 255, 255, 0));
            painter.setBrush(light);
            painter.drawPath(cone);
        }
        break;
    }
    // Drawn after the motif so that it lies on top: the lower 160 rows darken from clear at y 200
    // to alpha 90 at the bottom edge.
    QLinearGradient shade(0, 200, 0, 360);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    painter.fillRect(QRect(0, 200, 640, 160), shade);
    return image;
}

// A gradient disc with a simple head-and-shoulders figure.
QImage avatar(int index)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the corners outside the disc are never painted.
    image.fill(Qt::transparent);
    const Palette& p = kPalettes[index % kPaletteCount];
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 256, 256);
    bg.setColorAt(0, p.from);
    bg.setColorAt(1, p.to);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bg);
    painter.drawEllipse(QRectF(0, 0, 256, 256));
    // The shoulder ellipse reaches down to y 314 and past the edge of the disc; the clip cuts it
    // to the round outline.
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, 256, 256));
    painter.setClipPath(clip);
    painter.setBrush(QColor(255, 255, 255, 225));
    painter.drawEllipse(QPointF(128, 104), 46, 46);
    painter.drawEllipse(QRectF(48, 164, 160, 150));
    return image;
}

// Two mirrored curves: from the bottom tip up the left side to the notch at a quarter of the
// height, then down the right side to the tip.
QPainterPath heart(const QRectF& r)
{
    QPainterPath path;
    const qreal w = r.width(), h = r.height(), x = r.x(), y = r.y();
    path.moveTo(x + w / 2, y + h * 0.9);
    path.cubicTo(x - w * 0.1, y + h * 0.45, x + w * 0.15, y - h * 0.05, x + w / 2, y + h * 0.25);
    path.cubicTo(x + w * 0.85, y - h * 0.05, x + w * 1.1, y + h * 0.45, x + w / 2, y + h * 0.9);
    return path;
}

// Ten points 36 degrees apart alternate between the outer and inner radius, which gives five tips.
// The start angle of -90 degrees points straight up because y grows downwards.
QPainterPath star(const QPointF& c, qreal outer, qreal inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 == 0 ? outer : inner;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// A flat top half as wide as the box, full width at 35% of the height, then a point at the bottom.
// For the 88 wide icon box the top runs from x 42 to 86.
QPainterPath gem(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.25, r.top());
    path.lineTo(r.right() - r.width() * 0.25, r.top());
    path.lineTo(r.right(), r.top() + r.height() * 0.35);
    path.lineTo(r.center().x(), r.bottom());
    path.lineTo(r.left(), r.top() + r.height() * 0.35);
    path.closeSubpath();
    return path;
}

QPainterPath giftBox(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.3, r.width(), r.height() * 0.7), 8, 8);
    path.addRoundedRect(QRectF(r.left() - 4, r.top() + r.height() * 0.18, r.width() + 8, r.height() * 0.22), 6, 6);
    return path;
}

QImage giftIcon(int index)
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 7 shares no factor with 12, so the twelve icons get twelve different palettes; index 1 takes
    // 10 and index 2 takes 5.
    const Palette& p = kPalettes[(index * 7 + 3) % kPaletteCount];
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 16, 0, 112);
    fill.setColorAt(0, p.from.lighter(115));
    fill.setColorAt(1, p.to);
    QPainterPath shape;
    const QRectF box(20, 20, 88, 88);
    switch (index % 4) {
    case 0:
        shape = heart(box);
        break;
    case 1:
        shape = star(box.center(), 46, 20);
        break;
    case 2:
        shape = gem(box);
        break;
    default:
        shape = giftBox(box);
        break;
    }
    painter.setPen(QPen(QColor(255, 255, 255, 200), 3));
    painter.setBrush(fill);
    painter.drawPath(shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawEllipse(QPointF(50, 46), 9, 6);
    return image;
}

} // namespace

QStringList Images::avatarUrls()
{
    QStringList urls;
    // Numbers are padded to two digits ("a01" to "a12") because the pattern in png() accepts
    // nothing shorter.
    for (int i = 1; i <= kAvatarCount; ++i)
        urls << QStringLiteral("/static/avatars/a%1.png").arg(i, 2, 10, QLatin1Char('0'));
    return urls;
}

std::optional<QByteArray> Images::png(const QString& path)
{
    // Static, so the pattern is built once. It limits the folder to three names, and render()
    // relies on that: whatever isn't covers or avatars is treated as gifts there.
    static const QRegularExpression re(QStringLiteral("^/static/(covers|avatars|gifts)/[cag]([0-9]{2})\\.png$"));
    const auto match = re.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    const QString folder = match.captured(1);
    const QChar letter = path.at(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QChar expected = folder == QLatin1String("covers") ? QLatin1Char('c')
        : folder == QLatin1String("avatars")                 ? QLatin1Char('a')
                                                             : QLatin1Char('g');
    // The pattern alone lets "/static/covers/a03.png" through; this ties the letter to its folder,
    // so one picture doesn't answer to several paths.
    if (letter != expected)
        return std::nullopt;
    const int index = match.captured(2).toInt();
    return render(folder, index);
}

std::optional<QByteArray> Images::render(const QString& folder, int index)
{
    const int count = folder == QLatin1String("covers") ? kCoverCount
        : folder == QLatin1String("avatars")            ? kAvatarCount
                                                        : kGiftIconCount;
    // Numbering starts at 1, so "c00" and "c09" have no picture. Checking before the cache keeps
    // its keys to existing pictures.
    if (index < 1 || index > count)
        return std::nullopt;
    const QString key = QStringLiteral("%1/%2").arg(folder).arg(index);
    if (auto it = m_memory.constFind(key); it != m_memory.constEnd())
        return *it;

    const QImage image = folder == QLatin1String("covers") ? cover(index)
        : folder == QLatin1String("avatars")               ? avatar(index)
                                                           : giftIcon(index);
    const QByteArray bytes = encode(image);
    m_memory.insert(key, bytes);
    return bytes;
}

} // namespace localsvc
