#pragma once
#include "YKInterfaceExtensions.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>

/// Shows a picture fitted into the view with a region of interest over it: the region is outlined, everything
/// outside it darkened, and the user moves it or drags its edges and corners. The region is in normalised image
/// coordinates ((0, 0) the picture's lower-left corner, (1, 1) its upper-right), stays inside 0...1 and never gets
/// smaller than 0.05 either way. Geometry answers count y upwards from the view's bottom, as the region does.
class YKRoiView : public QWidget {
    Q_OBJECT
public:
    /// What a press grabbed; a drag moves the named edges.
    enum ResizeSide : int32_t {
        kNothing = 0, kInside = 1, kNorth = 2, kSouth = 3, kEast = 4, kWest = 5,
        kNorthEast = 6, kNorthWest = 7, kSouthEast = 8, kSouthWest = 9
    };

    explicit YKRoiView(QWidget* parent = nullptr);

    QImage image() const;
    void setImage(const QImage& image);
    /// Default (0, 0, 0.5, 0.5): the lower-left quarter. Setting it does not redraw.
    QRectF roi() const;
    void setRoi(const QRectF& roi);
    bool useRoi() const { return useRoi_; }
    void setUseRoi(bool use);

    /// The picture fitted into the view, centred, keeping its proportions; empty without a picture.
    QRectF imageRect() const;
    /// A view point (y upwards) in normalised image coordinates.
    QPointF imagePointFrom(const QPointF& viewPoint) const;
    /// The region's outline in the view, on half pixels.
    QRectF roiRect() const;
    QRectF inRoiRect() const;
    QRectF rectForHandle(ResizeSide side) const;
    /// What a press at `viewPoint` grabs: inside first, then N, NE, NW, SE, SW, S, W, E.
    ResizeSide sideAtPoint(const QPointF& viewPoint) const;
    ResizeSide resizeSide() const { return resizeSide_; }

    /// The region a drag gives, from the state at the press and the pointer's offset in normalised coordinates.
    static QRectF draggedRoi(const QRectF& downRoi, ResizeSide side, double dx, double dy);
    /// The cursor shown over a view point (y upwards): open hand inside, resize arrows on the edges, the arrow
    /// elsewhere and whenever the region is not used.
    Qt::CursorShape cursorAtPoint(const QPointF& viewPoint) const { return cursorRects_.cursorAtPoint(viewPoint); }
    /// Rebuilds the cursor areas from the current geometry: none while the region is not used.
    void updateTrackingAreas();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Qt's widget point (y downwards) as a view point (y upwards).
    QPointF viewPointFromWidget(const QPointF& point) const;
    void updateCursor(const QPointF& viewPoint);

    mutable std::mutex imageLock_;
    QImage image_;
    mutable std::mutex roiLock_;
    QRectF roi_{0, 0, 0.5, 0.5};
    bool useRoi_ = true;
    QRectF downRoi_;
    QPointF downImage_;
    ResizeSide resizeSide_ = kNothing;
    YKCursorRects cursorRects_;
};
