#include "ui/picture_box.h"

#include "gdi/surface.h"
#include "ui/accessible_role.h"
#include "ui/colour_value.h"
#include "ui/picture.h"

#include <QAccessibleEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace varnel::ui {

// The widget of a PictureBox: it owns the backing image and the device context on it, and
// paints itself from the image.
class PictureArea final : public QWidget {
public:
    PictureArea(int width, int height) : image(width, height, QImage::Format_RGB32)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        // The picture area has no caption; both programs' areas show the picture at hand.
        SetAccessibleRole(*this, QAccessible::Graphic);
        setAccessibleName(QStringLiteral("Picture"));
    }

    ~PictureArea() override
    {
        if (dc != 0)
            gdi::DetachSurface(dc);
    }

    // One repaint is asked for until it has happened, so a loop of pixel writes costs one
    // flag test per pixel.
    void ScheduleRepaint()
    {
        if (!repaintScheduled) {
            repaintScheduled = true;
            update();
        }
    }

    QImage image;
    HDC dc = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        repaintScheduled = false;
        QPainter painter(this);
        painter.drawImage(event->rect(), image, event->rect());
    }

private:
    bool repaintScheduled = false;
};

namespace {

// The pixel that coordinate stands for, if it lies inside [0, extent).
bool ToPixel(float coordinate, int extent, int& pixel)
{
    const float rounded = std::nearbyint(coordinate); // halves to even in the default rounding mode
    if (!(rounded >= 0.0f && rounded < static_cast<float>(extent)))
        return false; // also NaN
    pixel = static_cast<int>(rounded);
    return true;
}

template <typename Pixel>
PixelRows<Pixel> RowsOf(const QImage& image, Pixel* bits)
{
    return {bits, image.width(), image.height(), image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel))};
}

} // namespace

PictureBox::PictureBox(Form& form, int left, int top, int width, int height)
    : Control(form, std::make_unique<PictureArea>(width, height), left, top, width, height)
{
    FillWithBackground();
}

PictureBox::~PictureBox() = default;

PictureArea& PictureBox::area() const { return static_cast<PictureArea&>(widget()); }

float PictureBox::ScaleWidth() const { return static_cast<float>(area().image.width()); }
float PictureBox::ScaleHeight() const { return static_cast<float>(area().image.height()); }

int32_t PictureBox::Point(float x, float y) const
{
    const QImage& image = area().image;
    int px = 0;
    int py = 0;
    if (!ToPixel(x, image.width(), px) || !ToPixel(y, image.height(), py))
        return -1;
    return Reader().Point(px, py);
}

void PictureBox::PSet(float x, float y, int32_t colour)
{
    const QImage& image = area().image;
    int px = 0;
    int py = 0;
    if (ToPixel(x, image.width(), px) && ToPixel(y, image.height(), py))
        Writer().PSet(px, py, colour);
}

PixelReader PictureBox::Reader() const
{
    const QImage& image = area().image;
    return PixelReader(RowsOf(image, reinterpret_cast<const uint32_t*>(image.constBits())));
}

PixelWriter PictureBox::Writer()
{
    PictureArea& target = area();
    target.ScheduleRepaint();
    return PixelWriter(RowsOf(target.image, reinterpret_cast<uint32_t*>(target.image.bits())));
}

HDC PictureBox::hDC()
{
    PictureArea& target = area();
    if (target.dc == 0)
        target.dc = gdi::AttachSurface(target.image);
    target.ScheduleRepaint();
    return target.dc;
}

void PictureBox::SetPicture(const Picture& picture)
{
    FillWithBackground(); // schedules the repaint, which comes after the drawing below
    if (!picture.IsEmpty()) {
        QPainter painter(&area().image);
        painter.drawImage(0, 0, *picture.image_);
    }
}

void PictureBox::SetDescription(const std::string& description)
{
    QWidget& shown = area();
    const QString text = QString::fromStdString(description);
    if (shown.accessibleDescription() != text) {
        shown.setAccessibleDescription(text); // which tells of the change
        return;
    }
    QAccessibleEvent unchanged(&shown, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&unchanged);
}

std::string PixelsInWords(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

void PictureBox::FillWithBackground()
{
    area().image.fill(ToRgb32(ResolveColour(BackColor())));
    area().ScheduleRepaint();
}

} // namespace varnel::ui
