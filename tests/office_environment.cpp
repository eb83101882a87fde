#include "office_environment.h"

#include "platform/automation.h"
#include "platform/uno_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace telvar_test {
namespace {

std::string& pipeName() {
    static std::string s;
    return s;
}

std::string& profileDir() {
    static std::string s;
    return s;
}

class OfficeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Started here so the first test does not carry the start-up time.
        try {
            automation::CreateUnoServiceManager();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The test office could not be started: %s\n", e.what());
        }
    }
    void TearDown() override { automation::ShutdownOffice(); }
};

}  // namespace

const std::string& OfficePipe() { return pipeName(); }
const std::string& OfficeProfileDir() { return profileDir(); }

NoOfficeScope::NoOfficeScope() : pipe_(pipeName()) {
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    if (path) path_ = path;
    setenv("TELVAR_OFFICE_PIPE", (pipeName() + "_none").c_str(), 1);
    setenv("PATH", "/nonexistent", 1);
}

NoOfficeScope::~NoOfficeScope() {
    setenv("TELVAR_OFFICE_PIPE", pipe_.c_str(), 1);
    if (hadPath_)
        setenv("PATH", path_.c_str(), 1);
    else
        unsetenv("PATH");
}

}  // namespace telvar_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    std::random_device rd;
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u);
    telvar_test::pipeName() = "telvar_test_" + tag;
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path() / ("telvar-office-" + tag);
    std::filesystem::create_directories(dir, ec);
    telvar_test::profileDir() = dir.string();

    setenv("TELVAR_OFFICE_HEADLESS", "1", 1);
    setenv("TELVAR_OFFICE_PIPE", telvar_test::pipeName().c_str(), 1);
    setenv("TELVAR_OFFICE_PROFILE", telvar_test::profileDir().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ::testing::AddGlobalTestEnvironment(new telvar_test::OfficeEnvironment);
    const int rc = RUN_ALL_TESTS();

    automation::ShutdownOffice();
    std::filesystem::remove_all(dir, ec);
    return rc;
}
