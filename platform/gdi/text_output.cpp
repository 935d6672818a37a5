/*
 * Measures and draws tabbed text with the font and colours held in a device context. Both text
 * calls find the context and its font in the handle table and share LayOutTabbedText, so measured
 * and drawn sizes come from the same code. Drawing paints straight into the context's target
 * image. The colour setters change only the context's state, which later drawing picks up.
 */
#include "gdi/gdi.h"

#include "handle_table.h"
#include "text_layout.h"

#include <QColor>
#include <QPainter>

namespace varnel {
namespace {

using gdi::DeviceContext;
using gdi::HandleTable;

QColor ToQColor(COLORREF colour)
{
    // COLORREF keeps red in the low byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

DWORD PackExtent(int width, int height)
{
    // 100 x 16 packs to 0x00100064; a width of 65536 or more loses its high bits.
    return (static_cast<DWORD>(width) & 0xFFFF) | ((static_cast<DWORD>(height) & 0xFFFF) << 16);
}

const QFont* SelectedFont(const DeviceContext& context)
{
    const gdi::Font* font = HandleTable::Instance().Find<gdi::Font>(context.font);
    return font == nullptr ? nullptr : &font->font;
}

COLORREF Exchange(COLORREF& slot, COLORREF colour)
{
    const COLORREF previous = slot;
    slot = colour;
    return previous;
}

} // namespace

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    DeviceContext* context = HandleTable::Instance().Find<DeviceContext>(dc);
    return context == nullptr ? CLR_INVALID : Exchange(context->background, colour);
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    DeviceContext* context = HandleTable::Instance().Find<DeviceContext>(dc);
    return context == nullptr ? CLR_INVALID : Exchange(context->text, colour);
}

DWORD GetTabbedTextExtentA(HDC dc, const char* text, int count, int tabCount, const int* tabStops)
{
    const DeviceContext* context = HandleTable::Instance().Find<DeviceContext>(dc);
    const QFont* font = context == nullptr ? nullptr : SelectedFont(*context);
    if (font == nullptr)
        return 0;
    // Offset 0 puts the tab origin at the text's start, so text with tabs can measure differently
    // from a TabbedTextOutA call whose tabOrigin is not x.
    const auto layout = gdi::LayOutTabbedText(QFontMetrics(*font), text, count, tabCount, tabStops, 0);
    return layout ? PackExtent(layout->width, layout->height) : 0;
}

LONG TabbedTextOutA(HDC dc, int x, int y, const char* text, int count, int tabCount, const int* tabStops,
                    int tabOrigin)
{
    const DeviceContext* context = HandleTable::Instance().Find<DeviceContext>(dc);
    const QFont* font = context == nullptr ? nullptr : SelectedFont(*context);
    QImage* target = gdi::TargetImage(dc);
    if (font == nullptr || target == nullptr)
        return 0;
    const QFontMetrics metrics(*font);
    const auto layout = gdi::LayOutTabbedText(metrics, text, count, tabCount, tabStops, x - tabOrigin);
    if (!layout)
        return 0;

    QPainter painter(target);
    // The fill comes first, or it would cover the glyphs.
    painter.fillRect(x, y, layout->width, layout->height, ToQColor(context->background));
    painter.setFont(*font);
    painter.setPen(ToQColor(context->text));
    // drawText takes the baseline, so the ascent moves it down from the cell's top.
    for (const gdi::TextRun& run : layout->runs)
        painter.drawText(QPoint(x + run.x, y + metrics.ascent()), run.text);
    return static_cast<LONG>(PackExtent(layout->width, layout->height));
}

} // namespace varnel
