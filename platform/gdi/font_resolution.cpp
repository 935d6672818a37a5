#include "font_resolution.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace varnel::gdi {
namespace {

// A record's height of 0 asks for the platform's default size, a cell this tall.
constexpr int kDefaultCellHeight = 16;
// No line of text can use more; larger requests are held here rather than overflowing.
constexpr LONG kLargestHeight = 32767;
constexpr int kProbePixelSize = 1024;

int CellHeightAt(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).height();
}

// The em size whose cell (ascent + descent) comes closest to cellHeight without exceeding it.
int PixelSizeForCellHeight(const QFont& font, int cellHeight)
{
    QFont probe = font;
    probe.setPixelSize(kProbePixelSize);
    const double cellPerEm = QFontMetricsF(probe).height() / kProbePixelSize;
    int pixelSize = std::max(1, qRound(cellHeight / cellPerEm));
    while (pixelSize > 1 && CellHeightAt(font, pixelSize) > cellHeight)
        --pixelSize;
    while (pixelSize < kLargestHeight && CellHeightAt(font, pixelSize + 1) <= cellHeight)
        ++pixelSize;
    return pixelSize;
}

QString FaceName(const LOGFONTA& record)
{
    const auto length = static_cast<qsizetype>(strnlen(record.lfFaceName, sizeof record.lfFaceName));
    return QString::fromLatin1(record.lfFaceName, length);
}

QFont BaseFont(const QString& faceName)
{
    QFont font;
    if (!faceName.isEmpty())
        font.setFamilies({faceName});
    // Grayscale coverage only, and advances that add up like the platform's (no kerning).
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setKerning(false);
    return font;
}

} // namespace

QFont FontFromRecord(const LOGFONTA& record)
{
    QFont font = BaseFont(FaceName(record));
    font.setWeight(record.lfWeight == 0 ? QFont::Normal : QFont::Weight(std::clamp<LONG>(record.lfWeight, 1, 1000)));
    font.setItalic(record.lfItalic != 0);
    font.setUnderline(record.lfUnderline != 0);
    font.setStrikeOut(record.lfStrikeOut != 0);

    const LONG height = std::clamp(record.lfHeight, -kLargestHeight, kLargestHeight);
    if (height < 0)
        font.setPixelSize(-height);
    else
        font.setPixelSize(PixelSizeForCellHeight(font, height == 0 ? kDefaultCellHeight : height));
    return font;
}

QFont DefaultFont()
{
    LOGFONTA record{};
    return FontFromRecord(record);
}

} // namespace varnel::gdi
