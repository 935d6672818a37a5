#pragma once

#include "broker/com_ptr.h"
#include "broker/pixel_grid.h"
#include "broker/unknown.h"
#include "ui/command_button.h"
#include "ui/form.h"
#include "ui/picture_box.h"

namespace varnel {

// The plug-in's window: it fetches the host's picture, stamps two lines of translucent
// text on it, and hands it back as it closes.
class frmPlugin : public ui::Form {
public:
    frmPlugin();

    // For tests: the state a person cannot see directly.
    const PixelGrid& pixels() const { return mPixels; }
    bool holdsImage() const { return static_cast<bool>(mImage); }
    ui::PictureBox& picture() { return Picture1; }
    ui::CommandButton& getData() { return cmdGetData; }
    ui::CommandButton& modifyImage() { return cmdModifyImage; }
    ui::CommandButton& closeAndTransfer() { return cmdUnload; }

private:
    void cmdGetData_Click();
    void cmdModifyImage_Click();
    void cmdUnload_Click();
    void CapturePicture();
    void TransferPixels();

    ui::CommandButton cmdModifyImage;
    ui::PictureBox Picture1;
    ui::CommandButton cmdGetData;
    ui::CommandButton cmdUnload;

    ComPtr<IDispatch> mImage;
    PixelGrid mPixels;
};

} // namespace varnel
