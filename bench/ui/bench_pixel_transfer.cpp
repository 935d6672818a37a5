// What the capture and the paint of the host's picture area cost: one pixel read or write
// per grid value, 619 x 450 of them. Median of 20, on Qt's offscreen platform.
#include "ui/pixel_transfer.h"

#include "ui/application.h"
#include "ui/form.h"
#include "ui/picture_box.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 20;

struct HostArea : varnel::ui::Form {
    HostArea() : Form("bench", 618, 489, varnel::ui::StartUpPosition::WindowsDefault), picture(*this, 0, 40, 618, 449) {}
    varnel::ui::PictureBox picture;
};

double MedianMs(const std::function<void()>& step)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    varnel::ui::Application application(argc, argv);
    HostArea area;
    varnel::PixelGrid grid;
    const double capture = MedianMs([&] { varnel::CapturePicture(area.picture, grid); });
    const double paint = MedianMs([&] { varnel::PaintPicture(area.picture, grid); });
    std::printf("picture area 618 x 449, grid 619 x 450, median of %d, in ms\n", kRuns);
    std::printf("capture  %8.3f\npaint    %8.3f\n", capture, paint);
    return 0;
}
