/*
 * Splits text at its tabs and turns each piece into a run with a pixel offset, keeping a running x
 * that ends as the layout's width. The tab spacing is settled first, and refusals return before
 * any run is made. Nothing is drawn here.
 */
#include "text_layout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace varnel::gdi {
namespace {

constexpr int kDefaultTabCharacters = 8;

std::optional<int> TabSpacing(const QFontMetrics& metrics, int tabCount, const int* tabStops)
{
    // At least 1, since NextTabStop divides by it.
    const int defaultSpacing = std::max(1, kDefaultTabCharacters * metrics.averageCharWidth());
    if (tabCount == 0)
        return defaultSpacing;
    if (tabCount == 1 && tabStops != nullptr)
        return tabStops[0] > 0 ? tabStops[0] : defaultSpacing;
    return std::nullopt;
}

// The first stop right of position; both count from the tab origin.
int NextTabStop(int position, int spacing)
{
    // Floor, unlike integer division, also suits positions left of the origin: at spacing 40, -5
    // goes to 0, and 40 goes on to 80.
    const auto stop = (static_cast<long long>(std::floor(static_cast<double>(position) / spacing)) + 1) * spacing;
    return static_cast<int>(stop);
}

} // namespace

std::optional<TabbedText> LayOutTabbedText(const QFontMetrics& metrics, const char* text, int count,
                                           int tabCount, const int* tabStops, int originOffset)
{
    const std::optional<int> spacing = TabSpacing(metrics, tabCount, tabStops);
    if (!spacing || count < 0 || (text == nullptr && count > 0))
        return std::nullopt;

    TabbedText layout{{}, 0, metrics.height()};
    const QStringList pieces = QString::fromLatin1(text, count).split(u'\t');
    int x = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Stops count from the origin, x from the text's start: x 30, offset 20 and spacing 40
        // give 80 - 20 = 60.
        if (i > 0)
            x = NextTabStop(x + originOffset, *spacing) - originOffset;
        layout.runs.push_back({x, pieces[i]});
        x += metrics.horizontalAdvance(pieces[i]);
    }
    layout.width = x;
    return layout;
}

} // namespace varnel::gdi
