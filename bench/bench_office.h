#pragma once
// A private headless office for a benchmark: a pipe and a throw-away profile
// of its own, and the office session. Make it first in main, before any
// thread starts. SIGINT and SIGTERM stop the office and remove its profile
// once it has ended, then end the benchmark.

#include "platform/office/office_session.h"

#include <filesystem>
#include <memory>

class BenchOffice {
public:
    BenchOffice();
    // The session stops the office; then its profile goes.
    ~BenchOffice();
    BenchOffice(const BenchOffice&) = delete;
    BenchOffice& operator=(const BenchOffice&) = delete;

private:
    std::filesystem::path work_;  // the profile and the office's output
    std::unique_ptr<telvar::office::OfficeSession> session_;
};
