#pragma once
// The folder of the running executable, ending in "/". The settings file and
// the Excel templates are looked for there.

#include <QString>

namespace telvar::text {

QString ExecutableFolder();

}  // namespace telvar::text
