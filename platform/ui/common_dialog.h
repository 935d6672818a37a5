#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varnel::ui {

class Form;

// What ShowOpen asks of whoever chooses the file.
struct OpenFileRequest {
    std::string title;
    std::vector<std::string> nameFilters; // Qt's form, see ToQtNameFilters
    std::string initialFolder;
};

// Chooses a file to open and returns its name, or "" when the user cancels.
using OpenFileChooser = std::function<std::string(const OpenFileRequest&)>;

// Replaces the chooser of every CommonDialog, for tests; returns the one it replaces. An
// empty chooser restores the default: Qt's own file dialog (not the desktop's, so that it
// looks and behaves the same on every display), modal over the dialog's form.
OpenFileChooser SetOpenFileChooser(OpenFileChooser chooser);

// The open-file common dialog.
class CommonDialog {
public:
    explicit CommonDialog(Form& owner) : owner_(owner) {}

    void SetDialogTitle(const std::string& title) { title_ = title; }
    // "description|pattern" pairs, see ToQtNameFilters; a malformed filter is refused here.
    void SetFilter(const std::string& filter);
    void SetInitDir(const std::string& folder) { initDir_ = folder; }

    // Shows the dialog and waits until it closes. FileName() is then the chosen file, or ""
    // when the dialog was cancelled.
    void ShowOpen();
    const std::string& FileName() const { return fileName_; }

private:
    Form& owner_;
    std::string title_;
    std::vector<std::string> nameFilters_;
    std::string initDir_;
    std::string fileName_;
};

} // namespace varnel::ui
