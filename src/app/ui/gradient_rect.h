#pragma once
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A rounded rectangle filled with an evenly spaced gradient running from the
// top-left to the bottom-right corner (Rectangle's gradients only run
// vertically or horizontally). Corners can be rounded one by one; a negative
// corner radius takes `radius`.
// The picture is drawn once per size and look and shared by every item that
// looks the same (a feed of room cards has a handful of palettes), instead of
// a painted buffer per item: the software renderer keeps two of those.
class GradientRect : public QQuickItem {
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

    // The picture of `size` logical pixels at the given device pixel ratio.
    QImage render(QSizeF size, qreal devicePixelRatio) const;
    // Pictures currently held for drawing, all windows together: items of the
    // same size and look share one.
    static int sharedPictures();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

signals:
    void appearanceChanged();

private:
    void setCorner(qreal& corner, qreal value);
    void paint(QPainter* painter, const QRectF& bounds) const;
    QByteArray lookKey(QSize pixels) const;
    QVariantList m_colors;
    qreal m_radius = 0;
    qreal m_topLeft = -1;
    qreal m_topRight = -1;
    qreal m_bottomLeft = -1;
    qreal m_bottomRight = -1;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
};
