/*
 * Paints a rounded rectangle with a diagonal gradient and an optional border. Each setter drops a
 * value equal to the current one, stores a new one and emits appearanceChanged; the constructor
 * ties that signal to update(), so the setters need no repaint call of their own. paint() then
 * settles the corner radii, gets the outline from roundedPath() and draws fill and border in one
 * go.
 */
#include "gradient_rect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

GradientRect::GradientRect(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &GradientRect::appearanceChanged, this, [this] { update(); });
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
    // qFuzzyCompare is relative: against 0 only an exact 0 counts as equal, so even a tiny first
    // radius gets through.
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
    // Half the shorter side is the largest radius at which neighbouring arcs still fit: in a 100 x
    // 40 area a radius of 30 becomes 20.
    const qreal limit = std::min(r.width(), r.height()) / 2;
    tl = std::clamp(tl, 0.0, limit);
    tr = std::clamp(tr, 0.0, limit);
    br = std::clamp(br, 0.0, limit);
    bl = std::clamp(bl, 0.0, limit);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so starting at 90 and sweeping -90
    // runs clockwise from the top to the right side. The other arcs follow the same way round.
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

void GradientRect::paint(QPainter* painter)
{
    const QRectF bounds = boundingRect();
    if (bounds.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);

    const auto corner = [this](qreal c) { return c < 0 ? m_radius : c; };
    const bool bordered = m_borderWidth > 0 && m_borderColor.alpha() > 0;
    // A pen is centred on its path, so the path moves in by half the border width to keep the
    // stroke within the item: a width of 4 moves each side by 2.
    const QRectF area = bordered
        ? bounds.adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2)
        : bounds;
    const QPainterPath path
        = roundedPath(area, corner(m_topLeft), corner(m_topRight), corner(m_bottomRight), corner(m_bottomLeft));

    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    const qsizetype n = m_colors.size();
    // Three colours land at 0, 0.5 and 1. A single colour is set at both ends instead, which
    // avoids dividing by zero.
    for (qsizetype i = 0; i < n; ++i)
        gradient.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), m_colors.at(i).value<QColor>());
    if (n == 1)
        gradient.setColorAt(1.0, m_colors.at(0).value<QColor>());

    painter->setPen(bordered ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
    painter->setBrush(n > 0 ? QBrush(gradient) : QBrush(Qt::NoBrush));
    painter->drawPath(path);
}
