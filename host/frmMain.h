#pragma once

#include "host/my_image.h"

#include "broker/event_reference.h"
#include "broker/pixel_grid.h"
#include "ui/common_dialog.h"
#include "ui/form.h"
#include "ui/image_list.h"
#include "ui/picture.h"
#include "ui/picture_box.h"
#include "ui/toolbar.h"

namespace varnel {

// The host's window: it shows a picture, publishes it through a new MyImage on every
// Open, starts the plug-in, and repaints when the newest object's picture is replaced.
class frmMain : public ui::Form {
public:
    frmMain();

    // Opens the file as Open does when the dialog chose it, for a file named on the command
    // line; a file that cannot be read is reported in the same words and changes nothing.
    void OpenFile(const std::string& fileName);

    // For tests: the state a person cannot see directly.
    const EventReference<MyImage>& image() const { return mImg; }
    bool ignoringChanges() const { return mIgnoreChange; }
    ui::Toolbar& toolbar() { return Toolbar1; }
    ui::PictureBox& picture() { return Picture1; }

protected:
    void OnUnload() override;

private:
    void Toolbar1_ButtonClick(const ui::ToolbarButton& Button);
    void mImg_ImageHasChanged();
    void OpenPicture();
    void ShowAndPublish(const std::string& fileName);
    void RunPlugin();
    void CapturePicture();
    ui::Picture LoadPictureForArea(const std::string& fileName);

    ui::ImageList ImageList1;
    ui::Toolbar Toolbar1;
    ui::PictureBox Picture1;
    ui::CommonDialog CD1;

    EventReference<MyImage> mImg;
    PixelGrid mPixels;
    std::string mPictureFile; // the file the picture area shows; "" before the first
    bool mIgnoreChange = false;
};

} // namespace varnel
