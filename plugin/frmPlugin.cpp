#include "plugin/frmPlugin.h"

#include "plugin/drawtext.h"

#include "broker/late_bound.h"
#include "broker/variant.h"
#include "pixel_transfer/pixel_transfer.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"
#include "ui/application.h"

#include <string>

namespace varnel {
namespace {

constexpr int kHourglass = 11;
constexpr int kDefaultPointer = 0;

// Says what the user can do about a failed call into the host, keeping its number.
[[noreturn]] void RethrowWithAdvice(const RuntimeError& error, const std::string& advice)
{
    throw RuntimeError(error.number(), std::string(error.what()) + "\n\n" + advice);
}

ComPtr<IDispatch> FindHostImage()
{
    try {
        return GetObject(u"Varnel.MyImage");
    } catch (const RuntimeError& error) {
        RethrowWithAdvice(error, error.number() == E_BUS_UNREACHABLE
                                     ? "Plugin cannot reach the session bus, through which it finds Varnel. "
                                       "Start Plugin from Varnel, in the same desktop session."
                                     : "No picture of Varnel was found. Start Varnel, open a picture, "
                                       "then click Get Data again.");
    }
}

// What a failed hand-back means for the picture: a host that is busy (a dialog of its own
// may be open) can still take it after the call gave up waiting, and so can one whose
// connection to the plug-in's bus was lost on the way back.
const char* TransferAdvice(HRESULT hr)
{
    switch (hr) {
    case RPC_E_TIMEOUT:
        return "Varnel did not answer in time; it may still take the picture once it is done. "
               "The plug-in stays open with your picture.";
    case RPC_E_CONNECTION_TERMINATED:
        return "The connection to the session bus was lost; the picture may still have reached Varnel. "
               "The plug-in stays open with your picture.";
    default:
        return "The picture was not handed back to Varnel; the plug-in stays open.";
    }
}

// The host's grid, read once more and checked before it replaces anything: a grid that
// cannot be painted leaves mPixels and the picture as they were.
PixelGrid FetchedGrid(IDispatch& image)
{
    Variant value = GetProperty(image, u"imagedata");
    PixelGrid grid = PixelGrid::TakeFromVariant(value);
    CheckPaintable(grid);
    return grid;
}

} // namespace

frmPlugin::frmPlugin()
    : ui::Form("Plugin", 594, 421, ui::StartUpPosition::WindowsDefault),
      cmdModifyImage(*this, "Modify Image", 129, 6, 111, 29),
      Picture1(*this, 1, 44, 593, 377),
      cmdGetData(*this, "Get Data", 8, 6, 111, 29),
      cmdUnload(*this, "Close Plugin && Transfer Data", 250, 6, 195, 29)
{
    cmdModifyImage.SetTabIndex(0);
    Picture1.SetTabIndex(1);
    cmdGetData.SetTabIndex(2);
    cmdUnload.SetTabIndex(3);
    cmdModifyImage.SetEnabled(false);
    Picture1.SetDescription("no picture yet: Get Data fetches Varnel's");

    cmdGetData.OnClick([this] { cmdGetData_Click(); });
    cmdModifyImage.OnClick([this] { cmdModifyImage_Click(); });
    cmdUnload.OnClick([this] { cmdUnload_Click(); });
}

void frmPlugin::cmdGetData_Click()
{
    mImage = FindHostImage();
    try {
        const bool isArray = VariantIsArray(GetProperty(*mImage, u"imagedata"));
        if (isArray) {
            mPixels = FetchedGrid(*mImage);
            PaintPicture(Picture1, mPixels);
            Picture1.SetDescription("Varnel's picture, " + PaintedSize(Picture1, mPixels));
        }
    } catch (const RuntimeError& error) {
        RethrowWithAdvice(error, "The picture stays as it was. Open a picture in Varnel and click Get Data again.");
    }
    cmdModifyImage.SetEnabled(true);
    ui::DoEvents();
}

void frmPlugin::cmdModifyImage_Click()
{
    for (const StampLine& line : kStampLines)
        drawtext(Picture1.hDC(), line);
}

void frmPlugin::cmdUnload_Click()
{
    SetMousePointer(kHourglass);
    CapturePicture();
    Hide();
    try {
        TransferPixels();
    } catch (const RuntimeError& error) {
        // The window comes back with the picture, so the user's edits are not lost.
        SetMousePointer(kDefaultPointer);
        Show();
        RethrowWithAdvice(error, TransferAdvice(error.number()));
    }
    SetMousePointer(kDefaultPointer);
    Unload();
}

void frmPlugin::TransferPixels()
{
    if (!mImage)
        throw RuntimeError(MK_E_UNAVAILABLE, "There is no picture of Varnel to hand back to: click Get Data first.");
    PutProperty(*mImage, u"imagedata", mPixels.ToVariant());
}

void frmPlugin::CapturePicture() { varnel::CapturePicture(Picture1, mPixels); }

} // namespace varnel
