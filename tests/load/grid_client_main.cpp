// A client of the host's MyImage for the load and fault tests. It finds the object by its
// programmatic identifier, as the plug-in does, and reports on standard output.
//
//   grid_client <id> <rounds> [<width> <height>]
//     Prints "writing", then each round writes a grid filled with id (of the size given,
//     else of the size the host holds) and reads the grid back, which must hold one value
//     throughout: every write is whole or refused, never torn. Ends with
//     "done <writes> <refused>", or "failed <reason>" and exit code 1.
//
//   grid_client wait
//     Prints "holding" once it holds the object, reads a line from standard input, prints
//     "calling" and reads ImageData once: "answered", or "failed <error number>" and
//     exit code 1.
#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "broker/safearray.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace varnel;

namespace {

constexpr std::u16string_view kProgId = u"Varnel.MyImage";
constexpr std::u16string_view kImageData = u"ImageData";

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Whether every element holds the same value; the value goes to *value.
bool Uniform(const PixelGrid& grid, int32_t* value)
{
    const SAFEARRAY* array = grid.array();
    if (!array)
        return false;
    const auto* elements = static_cast<const int32_t*>(array->pvData);
    const uint64_t count = SafeArrayElementCount(array);
    *value = count ? elements[0] : 0;
    for (uint64_t i = 1; i < count; ++i)
        if (elements[i] != *value)
            return false;
    return count > 0;
}

int WriteAndRead(ComPtr<IDispatch> image, int32_t id, int rounds, int32_t width, int32_t height)
{
    if (width == 0) {
        const PixelGrid held = PixelGrid::FromVariant(GetProperty(*image, kImageData));
        width = held.UpperBound(1) + 1;
        height = held.UpperBound(2) + 1;
    }
    PixelGrid mine = PixelGrid::Allocate(width - 1, height - 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            mine.Set(x, y, id);
    Say("writing");
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        try {
            PutProperty(*image, kImageData, mine.ToVariant());
        } catch (const RuntimeError& error) {
            ++refused;
            Say("refused " + std::string(error.what()));
        }
        int32_t value = 0;
        if (!Uniform(PixelGrid::FromVariant(GetProperty(*image, kImageData)), &value)) {
            Say("failed a torn grid was read");
            return 1;
        }
    }
    Say("done " + std::to_string(rounds - refused) + " " + std::to_string(refused));
    return 0;
}

int WaitInCall(ComPtr<IDispatch> image)
{
    Say("holding");
    std::string line;
    std::getline(std::cin, line);
    Say("calling");
    GetProperty(*image, kImageData);
    Say("answered");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool wait = argc == 2 && std::string(argv[1]) == "wait";
    if (!wait && argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: grid_client <id> <rounds> [<width> <height>] | grid_client wait\n");
        return 2;
    }
    try {
        const ComPtr<IDispatch> image = GetObject(kProgId);
        if (wait)
            return WaitInCall(image);
        return WriteAndRead(image, std::stoi(argv[1]), std::stoi(argv[2]), argc == 5 ? std::stoi(argv[3]) : 0,
                            argc == 5 ? std::stoi(argv[4]) : 0);
    } catch (const RuntimeError& error) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(error.number()));
        Say(std::string("failed ") + number + " " + error.what());
        return 1;
    }
}
