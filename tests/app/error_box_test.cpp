// Whatever leaves an event handler reaches the error box, and the program
// goes on.
#include "app/error_box.h"

#include <QStringList>

#include <com/sun/star/uno/RuntimeException.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(RunHandler, AnErrorOfAnyTypeReachesTheErrorBox) {
    QStringList shown;
    SetErrorBoxHook([&](const QString& message) { shown << message; });
    RunHandler([] { throw std::runtime_error("Cannot open file \"x\""); });
    RunHandler([] { throw css::uno::RuntimeException(rtl::OUString::fromUtf8("Binary URP bridge disposed during call")); });
    RunHandler([] { throw 42; });
    RunHandler([] {});
    SetErrorBoxHook({});
    EXPECT_EQ(shown, (QStringList{"Cannot open file \"x\"", "Binary URP bridge disposed during call", "Unknown exception"}));
}

}  // namespace
