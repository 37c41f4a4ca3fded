/*
 * Draws a rounded gradient picture once per window, pixel size and look, and lets scene graph
 * nodes share the texture. A property or size change only calls update(); updatePaintNode() then
 * builds a text key with lookKey() and, if it differs from the node's key, asks SharedPictures for
 * a texture, which runs render() and paint() when no entry exists yet. A node holds one counted
 * use, given back on a key change or in its destructor, and the last release deletes the texture.
 * A new property that affects paint() must also go into lookKey(), or items would keep showing a
 * stale picture.
 */
#include "gradient_rect.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>
#include <algorithm>
#include <functional>
#include <mutex>

namespace {

// The shared pictures, per window (a texture belongs to its window's scene
// graph). Used from the scene graph's thread of each window, hence the lock.
class SharedPictures {
public:
    static SharedPictures& instance()
    {
        static SharedPictures pictures;
        return pictures;
    }

    // Each call counts one use and needs one release(). `draw` runs under the lock, so two callers
    // cannot both create the same picture; the mutex is not recursive, so `draw` must not call
    // back into this class.
    QSGTexture* acquire(QQuickWindow* window, const QByteArray& key, const std::function<QImage()>& draw)
    {
        std::lock_guard guard(m_lock);
        Entry& e = m_entries[{ window, key }];
        if (!e.texture)
            e.texture = window->createTextureFromImage(draw());
        ++e.users;
        return e.texture;
    }

    void release(QQuickWindow* window, const QByteArray& key)
    {
        std::lock_guard guard(m_lock);
        auto it = m_entries.find({ window, key });
        // The test also does the decrement: with two users the count falls to 1 and the texture
        // stays, with one it falls to 0 and the entry goes.
        if (it == m_entries.end() || --it->users > 0)
            return;
        delete it->texture;
        m_entries.erase(it);
    }

    int count()
    {
        std::lock_guard guard(m_lock);
        return int(m_entries.size());
    }

private:
    struct Entry {
        QSGTexture* texture = nullptr;
        int users = 0;
    };
    std::mutex m_lock;
    QHash<QPair<QQuickWindow*, QByteArray>, Entry> m_entries;
};

// Holds one use of a shared picture; gives it back when the scene graph
// frees the node.
class GradientNode : public QSGNode {
public:
    GradientNode(QQuickWindow* window, QSGImageNode* image) : m_window(window), m_image(image)
    {
        // The texture is shared, so the image node must not delete it with itself.
        m_image->setOwnsTexture(false);
        appendChildNode(m_image);
    }
    ~GradientNode() override { drop(); }

    const QByteArray& key() const { return m_key; }
    QSGImageNode* image() const { return m_image; }
    // `texture` must already be acquired under `key`: the node takes over that use and gives back
    // its previous one.
    void show(const QByteArray& key, QSGTexture* texture)
    {
        drop();
        m_key = key;
        m_image->setTexture(texture);
        m_image->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
    }

private:
    void drop()
    {
        // An empty key means no use is held; lookKey() never yields one.
        if (!m_key.isEmpty())
            SharedPictures::instance().release(m_window, m_key);
        m_key.clear();
    }
    QQuickWindow* m_window;
    QSGImageNode* m_image;
    QByteArray m_key;
};

} // namespace

GradientRect::GradientRect(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &GradientRect::appearanceChanged, this, [this] { update(); });
}

int GradientRect::sharedPictures()
{
    return SharedPictures::instance().count();
}

void GradientRect::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone leaves the picture valid, so only a new size asks for a repaint.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// One red colour at 200x100 pixels with the other properties at their defaults gives "200x100
// ffff0000 0 -1 -1 -1 -1 0 0".
QByteArray GradientRect::lookKey(QSize pixels) const
{
    QByteArray key;
    key.reserve(96);
    key += QByteArray::number(pixels.width()) + 'x' + QByteArray::number(pixels.height());
    for (const QVariant& c : m_colors)
        key += ' ' + QByteArray::number(c.value<QColor>().rgba64().toArgb32(), 16);
    // Four significant digits: radii 12.341 and 12.344 both become 12.34 and share a picture.
    for (const qreal r : { m_radius, m_topLeft, m_topRight, m_bottomRight, m_bottomLeft, m_borderWidth })
        key += ' ' + QByteArray::number(r, 'g', 4);
    key += ' ' + QByteArray::number(m_borderColor.rgba(), 16);
    return key;
}

QSGNode* GradientRect::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<GradientNode*>(old);
    QQuickWindow* w = window();
    const qreal dpr = w ? w->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (!w || pixels.isEmpty()) {
        // Deleting the node also gives back its use of the picture.
        delete node;
        return nullptr;
    }
    if (!node)
        node = new GradientNode(w, w->createImageNode());
    const QByteArray key = lookKey(pixels);
    // An unchanged key skips acquire(), which keeps the count at one use per node.
    if (node->key() != key) {
        const QSizeF logical = size();
        QSGTexture* texture
            = SharedPictures::instance().acquire(w, key, [this, logical, dpr] { return render(logical, dpr); });
        node->show(key, texture);
    }
    // Pixels are rounded up, so the rectangle is sized from them to map one texel to one pixel: a
    // width of 33 at ratio 1.25 gives 42 pixels and 33.6 logical units.
    node->image()->setRect(QRectF(0, 0, pixels.width() / dpr, pixels.height() / dpr));
    node->image()->setFiltering(QSGTexture::Linear);
    return node;
}

QImage GradientRect::render(QSizeF size, qreal devicePixelRatio) const
{
    const QSize pixels(qCeil(size.width() * devicePixelRatio), qCeil(size.height() * devicePixelRatio));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before painting, paint() can work in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, which would show outside the rounded corners.
    image.fill(Qt::transparent);
    if (!pixels.isEmpty()) {
        QPainter painter(&image);
        paint(&painter, QRectF(QPointF(0, 0), size));
    }
    return image;
}

void GradientRect::setColors(const QVariantList& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    emit appearanceChanged();
}

void GradientRect::setRadius(qreal radius)
{
    // The comparison is relative, so against 0 only an exact 0 counts as equal and a first small
    // radius still registers.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit appearanceChanged();
}

void GradientRect::setCorner(qreal& corner, qreal value)
{
    if (qFuzzyCompare(corner, value))
        return;
    corner = value;
    emit appearanceChanged();
}

void GradientRect::setBorderColor(const QColor& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    emit appearanceChanged();
}

void GradientRect::setBorderWidth(qreal width)
{
    if (qFuzzyCompare(width, m_borderWidth))
        return;
    m_borderWidth = width;
    emit appearanceChanged();
}

namespace {

QPainterPath roundedPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    // No corner may pass half the shorter side, so neighbouring arcs cannot overlap: on 200x40 a
    // radius of 999 becomes 20, a pill shape.
    const qreal limit = std::min(r.width(), r.height()) / 2;
    tl = std::clamp(tl, 0.0, limit);
    tr = std::clamp(tr, 0.0, limit);
    br = std::clamp(br, 0.0, limit);
    bl = std::clamp(bl, 0.0, limit);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt measures angles counterclockwise from three o'clock; the arc starts at the top (90) and
    // sweeps -90, clockwise like the rest of the outline.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

void GradientRect::paint(QPainter* painter, const QRectF& bounds) const
{
    if (bounds.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);

    const qreal radius = m_radius;
    // 0 is a real value that keeps a corner square; only a negative one falls back to the common
    // radius.
    const auto corner = [radius](qreal c) { return c < 0 ? radius : c; };
    const bool bordered = m_borderWidth > 0 && m_borderColor.alpha() > 0;
    // A stroke is centred on its path, so the path moves in by half the border: a width of 2 puts
    // it 1 unit inside, and the stroke ends exactly at the bounds.
    const QRectF area = bordered
        ? bounds.adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2)
        : bounds;
    const QPainterPath path
        = roundedPath(area, corner(m_topLeft), corner(m_topRight), corner(m_bottomRight), corner(m_bottomLeft));

    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    const qsizetype n = m_colors.size();
    // Three colours land at 0, 0.5 and 1. A single colour is placed at 0 and 1, avoiding a
    // division by zero.
    for (qsizetype i = 0; i < n; ++i)
        gradient.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), m_colors.at(i).value<QColor>());
    if (n == 1)
        gradient.setColorAt(1.0, m_colors.at(0).value<QColor>());

    // A QPen of width 0 still draws a one-pixel line, so the borderless case needs NoPen.
    painter->setPen(bordered ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
    painter->setBrush(n > 0 ? QBrush(gradient) : QBrush(Qt::NoBrush));
    painter->drawPath(path);
}
