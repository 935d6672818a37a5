/*
 * Loads a picture into the window, captures the shown area as a pixel grid and publishes it
 * through a fresh MyImage. The Open button and a file named at start both end in ShowAndPublish.
 * Run Plugin starts the program that may write a grid back; a stored write raises ImageHasChanged,
 * whose handler paints the new grid over the area. mIgnoreChange ties these steps together:
 * publishing sets it so that the window's own write is not repainted, and starting the plug-in
 * clears it.
 */
#include "host/frmMain.h"

#include "host/picture_description.h"

#include "broker/variant.h"
#include "pixel_transfer/pixel_transfer.h"
#include "remoting/running_object_table.h"
#include "runtime/runtime_error.h"
#include "shell/shell_execute.h"
#include "ui/application.h"
#include "ui/event_guard.h"
#include "ui/message_box.h"
#include "ui/picture.h"

#include <cstdio>

namespace varnel {
namespace {

constexpr int kClientWidth = 618;
constexpr int kClientHeight = 489;
constexpr int kToolbarHeight = 40;
constexpr int32_t kTransparentGrey = 0xC0C0C0;

// Positions on the toolbar, counted from 1 with the separators included: Open 1, separator 2, Run
// Plugin 3, separator 4, Exit 5. A button or separator added in the constructor shifts those after
// it.
constexpr int kOpenButton = 1;
constexpr int kRunPluginButton = 3;
constexpr int kExitButton = 5;

ui::ImageList& LoadToolbarImages(ui::ImageList& images)
{
    images.SetMaskColor(kTransparentGrey);
    // The order of these calls gives the image numbers 1 to 3 that the constructor passes to
    // AddButton.
    images.Add(":/toolbar/open.png");
    images.Add(":/toolbar/run_plugin.png");
    images.Add(":/toolbar/exit.png");
    return images;
}

constexpr int32_t SW_HIDE = 0;

// The hourglass over the window while a picture loads, gone however the load ends.
class Hourglass {
public:
    explicit Hourglass(ui::Form& form) : form_(form) { form_.SetMousePointer(kHourglass); }
    ~Hourglass() { form_.SetMousePointer(kDefaultPointer); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    static constexpr int kHourglass = 11, kDefaultPointer = 0;
    ui::Form& form_;
};

void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw RuntimeError(hr, DescribeHresult(hr));
}

} // namespace

// The toolbar takes 40 of the 489 units of height, which leaves a picture area of 618 x 449.
// ImageList1 is filled while Toolbar1 is constructed, so it must stay declared before Toolbar1.
frmMain::frmMain()
    : ui::Form("Varnel", kClientWidth, kClientHeight, ui::StartUpPosition::CenterScreen),
      Toolbar1(*this, LoadToolbarImages(ImageList1), kToolbarHeight),
      Picture1(*this, 0, kToolbarHeight, kClientWidth, kClientHeight - kToolbarHeight),
      CD1(*this)
{
    Toolbar1.AddButton("Open  ", 1);
    Toolbar1.AddSeparator();
    // Disabled until ShowAndPublish has published a picture for the plug-in to work on.
    Toolbar1.AddButton("Run Plugin", 2).SetEnabled(false);
    Toolbar1.AddSeparator();
    Toolbar1.AddButton("Exit  ", 3);
    Toolbar1.OnButtonClick([this](const ui::ToolbarButton& Button) { Toolbar1_ButtonClick(Button); });

    Picture1.SetDescription(kNoPictureDescription);

    CD1.SetDialogTitle("Open File");
    CD1.SetFilter("Pictures (*.bmp)|*.bmp");

    mImg.OnEvent(MyImage::kImageHasChanged, [this] { mImg_ImageHasChanged(); });
}

void frmMain::Toolbar1_ButtonClick(const ui::ToolbarButton& Button)
{
    if (Button.Index() == kOpenButton)
        OpenPicture();
    else if (Button.Index() == kExitButton)
        Unload();
    else if (Button.Index() == kRunPluginButton)
        RunPlugin();
}

void frmMain::OpenPicture()
{
    CD1.SetInitDir(ui::App::Path());
    CD1.ShowOpen();
    ShowAndPublish(CD1.FileName());
}

void frmMain::OpenFile(const std::string& fileName)
{
    ui::Guarded([&] { ShowAndPublish(fileName); });
}

// An empty name skips the loading, but the area is still captured and published anew as it stands,
// labelled with the last opened file or "no file".
void frmMain::ShowAndPublish(const std::string& fileName)
{
    // An unreadable file throws here, before anything else has changed.
    if (fileName != "") {
        const ui::Picture picture = LoadPictureForArea(fileName);
        Picture1.SetPicture(picture);
        Picture1.SetDescription(OpenedDescription(fileName, ui::PixelsInWords(picture.Width(), picture.Height())));
        mPictureFile = fileName;
    }
    // put_ImageData raises ImageHasChanged before it returns, so the flag must be set first or the
    // window would repaint from its own capture.
    mIgnoreChange = true;
    CapturePicture();
    mImg = MyImage::Create();
    // The label goes in before the write, because the write composes the table entry from it.
    mImg->SetLabel(PublishedLabel(mPictureFile));
    Variant grid = mPixels.ToVariant();
    Check(mImg->put_ImageData(&grid));
    Toolbar1.Buttons(kRunPluginButton).SetEnabled(true);
}

void frmMain::RunPlugin()
{
    mIgnoreChange = false;
    const std::string folder = ui::App::Path() + "/Plugin/";
    const auto started = ShellExecuteA(0, nullptr, (folder + "Plugin").c_str(), "", folder.c_str(), SW_HIDE);
    // ShellExecute reports success as a value above 32; 32 and below are failures.
    if (started <= 32)
        ui::MsgBox("The plug-in could not be started: " + folder + "Plugin (" + ShellExecuteFailure(started) +
                   ").\n\nReinstall Varnel so that the folder Plugin lies beside its program.");
}

void frmMain::mImg_ImageHasChanged()
{
    Variant value;
    Check(mImg->get_ImageData(&value));
    const PixelGrid grid = PixelGrid::TakeFromVariant(value);
    if (mIgnoreChange)
        return;
    try {
        PaintPicture(Picture1, grid);
        Picture1.SetDescription(ChangedDescription(mPictureFile, PaintedSize(Picture1, grid)));
    } catch (const RuntimeError& error) {
        // Another program sent a grid that cannot be shown; the picture stays as it is and
        // the host goes on serving.
        std::fprintf(stderr, "Varnel: a changed picture was not shown: %s\n", error.what());
    }
}

void frmMain::OnUnload()
{
    // Unpublish needs the object, so it comes before the reference is dropped; mImg is empty when
    // nothing was published.
    if (mImg)
        mImg->Unpublish();
    mImg = nullptr;
    // Earlier pictures stay registered for as long as a program holds them; a tool that
    // lists them says that no window shows them any more.
    SetActiveObjectsRemark("window closed");
}

ui::Picture frmMain::LoadPictureForArea(const std::string& fileName)
{
    const Hourglass busy(*this);
    // The area shows no more than its own size, so no more is decoded.
    return ui::LoadPicture(fileName, {static_cast<int>(Picture1.ScaleWidth()), static_cast<int>(Picture1.ScaleHeight())});
}

void frmMain::CapturePicture() { varnel::CapturePicture(Picture1, mPixels); }

} // namespace varnel
