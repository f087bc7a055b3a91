/*
 * Lays text out in lines no wider than a given width, measuring it and, when a painter is given,
 * drawing each line as it is finished. WrapText walks the text once, splitting it into words at
 * blanks and line ends, and decides for each word whether it joins the current line, starts a new
 * one, or has to be cut into pieces. Lines keeps the line count and the text of the line being
 * built. Measuring and drawing make the same calls, so the returned height matches what is drawn.
 */
#include "widgets/TextWrap.h"

#include <QPainter>
#include <algorithm>

namespace dvx {
namespace {

// Only these three characters end a word; tabs and other white space stay inside words.
bool IsBreak(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// Collects the lines; draws each one as it is finished when there is a painter.
class Lines {
public:
    Lines(const QFontMetrics& metrics, QPainter* painter, QPoint origin)
        : metrics_(metrics), painter_(painter), origin_(origin), lineHeight_(metrics.lineSpacing()) {}

    // Without a painter nothing is kept, because only the line count matters for measuring.
    // withSpace puts a single blank before the piece, whatever run of blanks stood in the text.
    void Place(const QString& text, int from, int length, bool withSpace) {
        if (!painter_) return;
        if (withSpace) line_ += QLatin1Char(' ');
        line_ += QStringView(text).mid(from, length);
    }
    // The finished line is drawn before the count goes up, so Flush still places it at its own
    // line number.
    void EndLine() {
        Flush();
        ++count_;
    }
    // Flushes the last, unfinished line, so this has to be the final call.
    int Height() {
        Flush();
        return count_ * lineHeight_;
    }

private:
    void Flush() {
        if (painter_ && !line_.isEmpty())
            painter_->drawText(origin_.x(), origin_.y() + (count_ - 1) * lineHeight_ + metrics_.ascent(), line_);
        line_.clear();
    }

    const QFontMetrics& metrics_;
    QPainter* painter_;
    QPoint origin_;
    int lineHeight_;
    // Starts at 1 so that an empty text is still one line high.
    int count_ = 1;
    QString line_;
};

}  // namespace

int WrapText(const QFontMetrics& metrics, const QString& text, int width, QPainter* painter, QPoint origin) {
    Lines lines(metrics, painter, origin);
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    const int n = static_cast<int>(text.size());
    int used = 0;  // width taken on the current line; 0 means the line is empty
    bool lineEmpty = true;
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // "\r\n" counts once.
            i += (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ? 2 : 1;
            lines.EndLine();
            used = 0;
            lineEmpty = true;
            continue;
        }
        // Blanks are only skipped; two words on one line are always joined by exactly one space
        // width, however many blanks stood between them.
        if (c == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && !IsBreak(text[end])) ++end;
        const QString word = text.mid(i, end - i);
        const int wordWidth = metrics.horizontalAdvance(word);
        // Example: width 100, space 5, a first word 40 wide and then one 50 wide: 40+5+50 = 95
        // fits, so used becomes 95; a further word 30 wide would need 130 and starts a new line.
        if (!lineEmpty && used + space + wordWidth <= width) {
            lines.Place(text, i, end - i, true);
            used += space + wordWidth;
        } else {
            // A line that is still empty is not ended, so a word that does not fit never leaves a
            // blank line above it.
            if (!lineEmpty) lines.EndLine();
            if (wordWidth <= width) {
                lines.Place(text, i, end - i, false);
                used = wordWidth;
            } else {
                // Too wide for any line: break it at the last character that fits, at least one a line.
                int from = i;
                while (from < end) {
                    int taken = 0, to = from;
                    while (to < end) {
                        const int advance = metrics.horizontalAdvance(text[to]);
                        // The to > from test lets the first character through even when it alone
                        // is wider than the line, so each pass moves on. Example: width 10,
                        // characters 4 wide: 8 fits and 12 does not, so a nine-character word
                        // becomes lines of 2, 2, 2, 2 and 1 characters.
                        if (to > from && taken + advance > width) break;
                        taken += advance;
                        ++to;
                    }
                    lines.Place(text, from, to - from, false);
                    used = taken;
                    from = to;
                    // The last piece leaves its line open, so the next word can still follow on
                    // it.
                    if (from < end) lines.EndLine();
                }
            }
            lineEmpty = false;
        }
        lineEmpty = false;
        i = end;
    }
    return lines.Height();
}

}  // namespace dvx
