#pragma once

#include "ui/control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace varnel::ui {

class ImageList;

enum class ButtonStyle { Default, Separator };

// One button of a toolbar, or a separator. It stays in place for the toolbar's life.
class ToolbarButton {
public:
    ToolbarButton(const ToolbarButton&) = delete;
    ToolbarButton& operator=(const ToolbarButton&) = delete;

    int Index() const { return index_; } // 1-based, in the order of adding
    ButtonStyle Style() const { return style_; }
    const std::string& Caption() const { return caption_; }
    int Image() const { return image_; } // index in the image list; 0 for none
    bool Enabled() const;
    void SetEnabled(bool enabled);

private:
    friend class Toolbar;
    ToolbarButton(int index, ButtonStyle style, std::string caption, int image, QWidget& widget);

    int index_;
    ButtonStyle style_;
    std::string caption_;
    int image_;
    QWidget& widget_;
};

// A toolbar along the top of its form, the full width of the client area, with buttons
// that show their image above their caption and are all as wide as the widest. A screen
// reader names it "Commands".
class Toolbar : public Control {
public:
    // images must outlive the toolbar; buttons take their images when they are added.
    Toolbar(Form& form, const ImageList& images, int height);
    ~Toolbar();

    ToolbarButton& AddButton(const std::string& caption, int image);
    ToolbarButton& AddSeparator();

    // The button at index (from 1); throws RuntimeError (errors::SubscriptOutOfRange) for
    // an index that has none.
    ToolbarButton& Buttons(int index);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }

    // The ButtonClick event, with the button that was clicked; it runs inside the event guard.
    void OnButtonClick(std::function<void(const ToolbarButton&)> handler) { buttonClick_ = std::move(handler); }

private:
    ToolbarButton& Append(ButtonStyle style, const std::string& caption, int image, std::unique_ptr<QWidget> widget);
    void EqualiseButtonWidths();
    void Clicked(const ToolbarButton& button);

    const ImageList& images_;
    int height_;
    std::vector<std::unique_ptr<ToolbarButton>> buttons_;
    std::function<void(const ToolbarButton&)> buttonClick_;
};

} // namespace varnel::ui
