#pragma once

#include <QFontMetrics>
#include <QString>

#include <optional>
#include <vector>

namespace varnel::gdi {

// One stretch of text between tabs, starting x pixels right of the text's start.
struct TextRun {
    int x;
    QString text;
};

struct TabbedText {
    std::vector<TextRun> runs;
    int width;
    int height;
};

// Splits single-byte text at its tabs and places each run at the next tab stop. Stops lie
// every tabStops[0] pixels (tabCount 1) or every 8 average character widths (tabCount 0),
// counted from a tab origin that lies originOffset pixels left of the text's start.
// Other tab-stop counts, a negative count or a missing text are refused.
std::optional<TabbedText> LayOutTabbedText(const QFontMetrics& metrics, const char* text, int count,
                                           int tabCount, const int* tabStops, int originOffset);

} // namespace varnel::gdi
