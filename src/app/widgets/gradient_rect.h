/*
 * Declares a painted QML item whose look is held in plain members that paint() reads. The
 * properties share one notify signal, appearanceChanged, so a change to one also re-evaluates
 * bindings on the others. The four corner setters differ only in the member they hand to
 * setCorner().
 */
#pragma once
#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A rounded rectangle filled with an evenly spaced gradient running from the
// top-left to the bottom-right corner (Rectangle's gradients only run
// vertically or horizontally). Corners can be rounded one by one; a negative
// corner radius takes `radius`.
class GradientRect : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal topLeftRadius MEMBER m_topLeft WRITE setTopLeftRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal topRightRadius MEMBER m_topRight WRITE setTopRightRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal bottomLeftRadius MEMBER m_bottomLeft WRITE setBottomLeftRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal bottomRightRadius MEMBER m_bottomRight WRITE setBottomRightRadius NOTIFY appearanceChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor WRITE setBorderColor NOTIFY appearanceChanged)
    Q_PROPERTY(qreal borderWidth MEMBER m_borderWidth WRITE setBorderWidth NOTIFY appearanceChanged)

public:
    explicit GradientRect(QQuickItem* parent = nullptr);

    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    void setTopLeftRadius(qreal r) { setCorner(m_topLeft, r); }
    void setTopRightRadius(qreal r) { setCorner(m_topRight, r); }
    void setBottomLeftRadius(qreal r) { setCorner(m_bottomLeft, r); }
    void setBottomRightRadius(qreal r) { setCorner(m_bottomRight, r); }
    void setBorderColor(const QColor& color);
    void setBorderWidth(qreal width);

    // Draws from the current members; with empty bounds it draws nothing, and with no colours it
    // leaves the inside unfilled.
    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    // `corner` must refer to one of the four corner members, as it is compared and then
    // overwritten in place.
    void setCorner(qreal& corner, qreal value);
    QVariantList m_colors;
    qreal m_radius = 0;
    // -1 stands for "not set": paint() takes m_radius for it. An explicit 0 keeps that corner
    // square even when m_radius is larger.
    qreal m_topLeft = -1;
    qreal m_topRight = -1;
    qreal m_bottomLeft = -1;
    qreal m_bottomRight = -1;
    // A fully transparent colour or a width of 0 is enough to switch the border off, so both must
    // be set for one to show.
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
};
