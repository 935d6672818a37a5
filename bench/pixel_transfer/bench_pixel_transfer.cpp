// What the capture and the paint of a picture area cost, one pixel read or write per grid
// value, beside a memcpy of the grid's bytes timed in the same run: the host's 618 x 449
// area ("capture", "paint") and a 4096 x 4096 one. Qt's offscreen platform.
#include "pixel_transfer/pixel_transfer.h"

#include "support/figure.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/picture_box.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 20;

struct Area : varnel::ui::Form {
    Area(int width, int height)
        : Form("bench", width, height + 40, varnel::ui::StartUpPosition::WindowsDefault),
          picture(*this, 0, 40, width, height)
    {
    }
    varnel::ui::PictureBox picture;
};

double MemcpyMs(std::size_t bytes)
{
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 2);
    return varnel::bench::Time(
               [&] {
                   std::memcpy(to.data(), from.data(), bytes);
                   asm volatile("" : : "r"(to.data()) : "memory"); // keeps the copy
               },
               kRuns)
        .median;
}

void Measure(int width, int height, const std::string& suffix)
{
    Area area(width, height);
    varnel::PixelGrid grid;
    const varnel::bench::Timing capture = varnel::bench::Time([&] { varnel::CapturePicture(area.picture, grid); }, kRuns);
    const varnel::bench::Timing paint = varnel::bench::Time([&] { varnel::PaintPicture(area.picture, grid); }, kRuns);
    const double copy = MemcpyMs(sizeof(int32_t) * std::size_t(width + 1) * std::size_t(height + 1));
    varnel::bench::PrintFigure(("capture" + suffix).c_str(), capture, "memcpy", copy);
    varnel::bench::PrintFigure(("paint" + suffix).c_str(), paint, "memcpy", copy);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    varnel::ui::Application application(argc, argv);
    Measure(618, 449, "");
    Measure(4096, 4096, "-4096x4096");
    return 0;
}
