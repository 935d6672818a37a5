/*
 * Checks how Windows-style filter strings become Qt name filters, and how a dialog built on them
 * reports the user's choice. The filters are first converted on their own. CommonDialog is then
 * run with a scripted chooser in place of the window, and once more with the real QFileDialog,
 * which a timer answers from inside its modal loop. ShowOpen returns after the answer, so the
 * answer must be arranged before the call; FileName then holds the path, or is empty after a
 * cancel.
 */
#include "runtime/runtime_error.h"
#include "support/case_name.h"
#include "ui/common_dialog.h"
#include "ui/file_filter.h"
#include "ui/form.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace varnel::ui {
namespace {

struct FilterCase {
    const char* name;
    const char* filter;
    // One entry for each description and pattern pair; semicolons between patterns have become
    // blanks.
    std::vector<std::string> nameFilters;
};

// GoogleTest finds this by argument-dependent lookup and prints the filter, not the bytes of the
// struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.filter << '"'; }

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, BecomesQtsNameFilters) { EXPECT_EQ(ToQtNameFilters(GetParam().filter), GetParam().nameFilters); }

INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterTest,
    ::testing::Values(FilterCase{"Empty", "", {}},
                      FilterCase{"DescriptionWithThePattern", "Pictures (*.bmp)|*.bmp", {"Pictures (*.bmp)"}},
                      FilterCase{"DescriptionWithoutThePattern", "Pictures|*.bmp", {"Pictures (*.bmp)"}},
                      FilterCase{"TwoPatterns", "Text files|*.txt;*.log", {"Text files (*.txt *.log)"}},
                      FilterCase{"TwoFilters", "Pictures (*.bmp)|*.bmp|All files (*.*)|*.*",
                                 {"Pictures (*.bmp)", "All files (*.*)"}},
                      // a description that names other patterns keeps them and gets the real ones
                      FilterCase{"DescriptionWithOtherPatterns", "Bitmaps (*.dib)|*.bmp", {"Bitmaps (*.dib) (*.bmp)"}}),
    varnel::test::RowName{});

TEST(FileFilterTest, RefusesADescriptionWithoutPattern)
{
    // Split at the bars, these have one and three parts, so the last description lacks its
    // pattern. The error must quote the whole filter.
    for (const char* filter : {"Pictures", "Pictures|*.bmp|All"}) {
        try {
            ToQtNameFilters(filter);
            ADD_FAILURE() << filter << " was accepted";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), errors::InvalidPropertyValue);
            EXPECT_NE(std::string(error.what()).find(filter), std::string::npos);
        }
    }
}

// Makes the chooser of every dialog answer from a list, and records what it was asked.
class ScriptedChooser {
public:
    // The lambda holds this, so the object must not move while it is installed. previous_ is
    // declared last, so requests and answers_ exist before the chooser can be called.
    explicit ScriptedChooser(std::vector<std::string> answers)
        : answers_(std::move(answers)), previous_(SetOpenFileChooser([this](const OpenFileRequest& request) {
              requests.push_back(request);
              // The request is already stored, so the first call reads answers_[0]. One call too
              // many makes at() throw instead of reading past the end.
              return answers_.at(requests.size() - 1);
          }))
    {
    }
    // Without this, a later dialog would call into a destroyed object.
    ~ScriptedChooser() { SetOpenFileChooser(previous_); }

    std::vector<OpenFileRequest> requests;

private:
    std::vector<std::string> answers_;
    OpenFileChooser previous_;
};

TEST(CommonDialogTest, AsksWithItsTitleFilterAndFolderAndReportsACancelAsEmpty)
{
    Form form("Dialog owner", 100, 100, StartUpPosition::WindowsDefault);
    CommonDialog dialog(form);
    dialog.SetDialogTitle("Open File");
    dialog.SetFilter("Pictures (*.bmp)|*.bmp");
    dialog.SetInitDir("/pictures");
    // The empty second answer is how a chooser reports a cancel.
    ScriptedChooser chooser({"/pictures/a.bmp", ""});

    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName(), "/pictures/a.bmp");
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName(), ""); // a cancel forgets the earlier choice

    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(chooser.requests[0].title, "Open File");
    EXPECT_EQ(chooser.requests[0].nameFilters, std::vector<std::string>{"Pictures (*.bmp)"});
    EXPECT_EQ(chooser.requests[0].initialFolder, "/pictures");
}

// Answers the real dialog once it is up: describes it, then accepts fileName, or cancels
// when fileName is empty.
struct SeenDialog {
    QString title;
    QString folder;
    QStringList modelFilters;
    bool native = true;
};

void AnswerDialogLater(std::optional<SeenDialog>& seen, const QString& fileName)
{
    // Runs once the dialog's own event loop spins, after this function has returned. Hence
    // fileName is copied, while seen must outlive the dialog.
    QTimer::singleShot(0, [&seen, fileName] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        // Read before answering, while the dialog is still up.
        seen = SeenDialog{dialog->windowTitle(), dialog->directory().absolutePath(),
                          dialog->findChild<QFileSystemModel*>()->nameFilters(),
                          !dialog->testOption(QFileDialog::DontUseNativeDialog)};
        if (fileName.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(fileName);
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept"); // what the Open button does
        }
    });
}

TEST(CommonDialogTest, TheRealDialogShowsTheFilterAndReturnsTheChosenFile)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("a.bmp"));
    // An empty file will do, since the test uses just its name.
    QFile(picture).open(QIODevice::WriteOnly);
    Form form("Real dialog owner", 100, 100, StartUpPosition::WindowsDefault);
    form.Show();
    CommonDialog dialog(form);
    dialog.SetDialogTitle("Open File");
    dialog.SetFilter("Pictures (*.bmp)|*.bmp");
    dialog.SetInitDir(folder.path().toStdString());

    std::optional<SeenDialog> seen;
    AnswerDialogLater(seen, picture);
    dialog.ShowOpen();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->title, QStringLiteral("Open File"));
    EXPECT_EQ(seen->folder, QDir(folder.path()).absolutePath());
    EXPECT_EQ(seen->modelFilters, QStringList{QStringLiteral("*.bmp")}); // what the dialog lists
    EXPECT_FALSE(seen->native);
    EXPECT_EQ(dialog.FileName(), picture.toStdString());

    // The null string counts as empty, so the timer rejects the dialog.
    AnswerDialogLater(seen, {});
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName(), "");
}

} // namespace
} // namespace varnel::ui
