// The main window with a list of 1,000,000 lines: the time to load it into
// the table and show it, and the time of a page of scrolling (paint
// included) at the top, the middle and the end.
// Usage: table_view_bench [lines]

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "app/error_box.h"
#include "app/main_form.h"
#include "platform/text/cp1251.h"
#include "signals/signal_table.h"

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;

// Builds a synthetic Windows-1251 signal list in a temporary folder, shows the main form, then
// times LoadSignalFile with the first paint and three 50-page scroll runs over the same grid. The
// form is shown before the clock starts, so creating the window is not counted. The exit code is 0
// only when the table ends up with the requested number of rows.
int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin on construction; a value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    SetErrorBoxHook([](const QString& m) { std::fprintf(stderr, "error: %s\n", m.toUtf8().constData()); });

    QTemporaryDir dir;
    const QString path = dir.filePath("signals.csv");
    {
        std::string text = Utf8ToCp1251("№;Наименование;Адрес;Адрес ТУ;Тип;ТИ;Класс;Ретр;Инв;Ретро\r\n").bytes();
        // The header is the first line, so 1,000,000 lines means 999,999 data rows.
        for (int i = 1; i < lines; ++i) {
            text += std::to_string(i) + Utf8ToCp1251(";Выключатель Q").bytes() + std::to_string(i % 1000) +
                    Utf8ToCp1251(" ПС Северная 110 кВ;").bytes() + std::to_string(1000 + i) + ";;" +
                    std::to_string(1 + i % 2) + ";0;;" + std::to_string(3000 + i) + ";0;1\r\n";
        }
        // Closed at the end of this block, so buffered bytes reach the disk before the load.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
            return 1;
        std::printf("file_bytes %zu\n", text.size());
    }

    TMainForm form(dir.path() + "/");
    form.setWindowState(Qt::WindowNoState);
    form.resize(1237, 656);
    form.show();
    QApplication::processEvents();
    auto* grid = form.findChild<QTableView*>("StringGrid1");

    QElapsedTimer t;
    t.start();
    form.LoadSignalFile(path);
    // repaint() paints at once, while update() would only queue it.
    grid->viewport()->repaint();
    QApplication::processEvents();
    const double loadSeconds = t.nsecsElapsed() / 1e9;

    QScrollBar* bar = grid->verticalScrollBar();
    auto pages = [&](int from) {
        constexpr int kPages = 50;
        // The jump and its paint stay outside the timing.
        bar->setValue(from);
        grid->viewport()->repaint();
        QElapsedTimer p;
        p.start();
        for (int i = 0; i < kPages; ++i) {
            bar->setValue(bar->value() + bar->pageStep());
            grid->viewport()->repaint();
        }
        return p.nsecsElapsed() / 1e6 / kPages;
    };
    // Starting 60 pages before the end leaves 10 spare after the 50 timed; at the maximum,
    // setValue would no longer scroll.
    const double top = pages(0), middle = pages(bar->maximum() / 2), end = pages(bar->maximum() - 60 * bar->pageStep());

    std::printf("rows %d\nload_and_show_seconds %.3f\npage_ms_top %.2f\npage_ms_middle %.2f\npage_ms_end %.2f\n",
                form.table().rowCount(), loadSeconds, top, middle, end);
    return form.table().rowCount() == lines ? 0 : 1;
}
