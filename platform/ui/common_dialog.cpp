/*
 * Gathers a dialog's settings into a request and has either the installed chooser or Qt's file
 * dialog answer it. The answer replaces the stored file name even when it is empty, so a cancelled
 * dialog does not keep the previous choice.
 */
#include "ui/common_dialog.h"

#include "ui/file_filter.h"
#include "ui/form.h"

#include <QFileDialog>

#include <utility>

namespace varnel::ui {
namespace {

OpenFileChooser& InstalledChooser()
{
    // Built on first use, so it exists however early a caller installs a chooser.
    static OpenFileChooser chooser;
    return chooser;
}

std::string RunFileDialog(QWidget& parent, const OpenFileRequest& request)
{
    QFileDialog dialog(&parent, QString::fromStdString(request.title), QString::fromStdString(request.initialFolder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList filters;
    for (const std::string& filter : request.nameFilters)
        filters.append(QString::fromStdString(filter));
    // Without filters the dialog keeps its own default.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace

OpenFileChooser SetOpenFileChooser(OpenFileChooser chooser) { return std::exchange(InstalledChooser(), std::move(chooser)); }

void CommonDialog::SetFilter(const std::string& filter) { nameFilters_ = ToQtNameFilters(filter); }

void CommonDialog::ShowOpen()
{
    const OpenFileRequest request{title_, nameFilters_, initDir_};
    // Runs a copy, so a chooser that installs another one does not destroy itself while running.
    if (const OpenFileChooser chooser = InstalledChooser())
        fileName_ = chooser(request);
    else
        fileName_ = RunFileDialog(owner_.window(), request);
}

} // namespace varnel::ui
