#include "platform/text/executable_folder.h"

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace telvar::text {

QString ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    QString path;
    if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
        path = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
        // A replaced binary reads as "<path> (deleted)"; the folder part still holds.
        path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!path.isEmpty()) return path;
    }
    path = QCoreApplication::applicationDirPath();
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace telvar::text
