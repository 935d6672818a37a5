#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fonts and painting need a QGuiApplication. It is made when the tests are about to run,
// so that listing them needs no display platform.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    GuiApplicationEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override { application_ = std::make_unique<QGuiApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QGuiApplication> application_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
