#include "drawing_fixture.h"

#include "ui/screen.h"

namespace varnel::test {
namespace {

// Detaches also when drawtext fails, so that a failure leaves no context behind.
struct SurfaceContext {
    explicit SurfaceContext(QImage& image) : dc(gdi::AttachSurface(image)) {}
    ~SurfaceContext() { gdi::DetachSurface(dc); }
    SurfaceContext(const SurfaceContext&) = delete;
    SurfaceContext& operator=(const SurfaceContext&) = delete;

    HDC dc;
};

} // namespace

void DrawingTest::SetUp() { ASSERT_EQ(ui::TwipsPerPixelY(), 15.0f); }

int32_t DrawStamp(QImage& image, Stamp stamp)
{
    SurfaceContext surface(image);
    drawtext(surface.dc, stamp.text, stamp.xpos, stamp.ypos, stamp.color, stamp.opacity, stamp.fontname,
             stamp.fontsize);
    return stamp.ypos;
}

} // namespace varnel::test
