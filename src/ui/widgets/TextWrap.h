#pragma once
#include <QFontMetrics>
#include <QPoint>
#include <QString>

class QPainter;

namespace dvx {

// Wraps text to a width word by word and returns its height: one line height (the font's height
// plus external leading) for the first line and one for every further line, so an empty text is
// one line high. Words are the runs between blanks, carriage returns and line feeds; a word
// wider than the whole line is broken at the last character that fits. A line feed, a carriage
// return, or the two together end a line. With a painter the lines are drawn from origin (top
// left): measuring and drawing run the same steps, so they always agree.
int WrapText(const QFontMetrics& metrics, const QString& text, int width, QPainter* painter = nullptr,
             QPoint origin = QPoint());

}  // namespace dvx
