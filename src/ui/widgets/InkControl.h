#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <vector>

#include "core/SketchPng.h"

namespace DorvexMobile {

// The handwriting pane: strokes drawn with the pointer onto a bitmap of the pane's size, filled
// with the window colour; a tap leaves a dot. A size change replaces the bitmap, so the drawing
// is lost. "Drawn" tells whether anything was drawn since the bitmap was made, cleared or loaded.
class InkControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1035;
    static constexpr int kPenWidth = 3;

    explicit InkControl(QWidget* parent = nullptr);

    bool Drawn() const { return drawn_; }
    // Blank bitmap, no stroke, not drawn; repaints.
    void Clear();
    const QImage& Bitmap() const { return bitmap_; }
    // The bitmap as a sketch file holds it.
    dvx::SketchImage Sketch() const;
    // Puts a stored sketch at the top-left corner; a larger one first gets a blank bitmap of its
    // size. Leaves the pane not drawn.
    void Load(const dvx::SketchImage& sketch);

signals:
    // A stroke was finished (the pen went up).
    void StrokeFinished(int controlId);
    // A size change replaced a bitmap that showed something (drawn or loaded): it is gone.
    void Blanked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage BlankBitmap(QSize size) const;
    void DrawStroke();

    QImage bitmap_;
    std::vector<QPoint> stroke_;
    bool penDown_ = false;
    bool drawn_ = false;
    bool shows_ = false;  // the bitmap holds a drawing or a loaded sketch
    QColor pen_{Qt::black};
};

}  // namespace DorvexMobile
