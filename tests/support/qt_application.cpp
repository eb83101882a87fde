// A QApplication on the offscreen platform for the whole test run, set up as
// the program sets up its own. Linked as an object library: nothing refers
// to it by name, so a static library would leave it out.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/process_settings.h"

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new QApplication(argc_, argv_);
        ApplyProcessSettings();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "telvar_test";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
