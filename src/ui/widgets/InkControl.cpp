/*
 * Keeps the handwriting in a QImage. Presses and moves add points to the current stroke and draw
 * it into the image; paint events copy the image to the screen; a resize replaces it with a blank
 * one. Sketch and Load convert between the image and packed RGB rows. The drawn flag tracks
 * strokes, and the shows flag tracks any content.
 */
#include "widgets/InkControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <cstring>
#include <utility>

#include "widgets/SoftKeyBar.h"

namespace DorvexMobile {

InkControl::InkControl(QWidget* parent) : QWidget(parent) {
    setObjectName(IdName(kControlId));
    // Opaque painting holds because paintEvent fills the whole rectangle before drawing the image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    bitmap_ = BlankBitmap(size());
}

QImage InkControl::BlankBitmap(QSize size) const {
    // A zero size is raised to 1 by 1 so the image is never null.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
    return image;
}

void InkControl::Clear() {
    bitmap_ = BlankBitmap(bitmap_.size());
    stroke_.clear();
    drawn_ = false;
    shows_ = false;
    update();
}

dvx::SketchImage InkControl::Sketch() const {
    const QImage rgb = bitmap_.convertToFormat(QImage::Format_RGB888);
    dvx::SketchImage sketch;
    sketch.width = rgb.width();
    sketch.height = rgb.height();
    const std::size_t stride = static_cast<std::size_t>(sketch.width) * 3u;
    sketch.rgb.resize(stride * static_cast<std::size_t>(sketch.height));
    // QImage pads its rows to four bytes; the file's rows are packed.
    for (int y = 0; y < sketch.height; ++y)
        std::memcpy(sketch.rgb.data() + static_cast<std::size_t>(y) * stride, rgb.constScanLine(y), stride);
    return sketch;
}

void InkControl::Load(const dvx::SketchImage& sketch) {
    if (sketch.width <= 0 || sketch.height <= 0) return;
    // Wraps the sketch's buffer without copying it; the image is drawn at once, while the sketch
    // is still alive.
    const QImage image(sketch.rgb.data(), sketch.width, sketch.height, sketch.width * 3, QImage::Format_RGB888);
    // A bitmap at least as large in both directions is painted over in place and keeps whatever
    // lay outside the sketch's area.
    if (bitmap_.width() < sketch.width || bitmap_.height() < sketch.height)
        bitmap_ = BlankBitmap(QSize(sketch.width, sketch.height));
    QPainter painter(&bitmap_);
    painter.drawImage(0, 0, image);
    painter.end();
    drawn_ = false;
    shows_ = true;
    update();
}

void InkControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // After Load the bitmap may be smaller than the pane, so the rest of the pane is filled first.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.drawImage(0, 0, bitmap_);
}

void InkControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (size() == bitmap_.size()) return;
    bitmap_ = BlankBitmap(size());
    drawn_ = false;
    // exchange clears shows, so a second resize of an already blank bitmap emits nothing.
    if (std::exchange(shows_, false)) emit Blanked();
}

void InkControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    penDown_ = true;
    // The stroke starts where the pen touched, so a tap alone leaves a dot.
    stroke_.assign(1, event->position().toPoint());
    DrawStroke();
}

void InkControl::mouseMoveEvent(QMouseEvent* event) {
    if (!penDown_) return;
    const QPoint at = event->position().toPoint();
    // Repeated moves to the same point add nothing.
    if (!stroke_.empty() && stroke_.back() == at) return;
    stroke_.push_back(at);
    DrawStroke();
}

void InkControl::DrawStroke() {
    QPainter painter(&bitmap_);
    painter.setPen(QPen(pen_, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A single point is drawn as a dot; otherwise the whole stroke so far is drawn again as one
    // polyline.
    if (stroke_.size() == 1) painter.drawPoint(stroke_.front());
    else painter.drawPolyline(stroke_.data(), static_cast<int>(stroke_.size()));
    painter.end();
    drawn_ = true;
    shows_ = true;
    update();
}

void InkControl::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or one without a matching press, is ignored.
    if (event->button() != Qt::LeftButton || !penDown_) return;
    penDown_ = false;
    stroke_.clear();
    emit StrokeFinished(kControlId);
}

}  // namespace DorvexMobile
