// Scroll-area benchmark: wynpdf-scrollbench FILE
// Opens FILE as the program does, puts its viewer into a 1280 x 1024 viewer scroll area and scrolls
// it from top to bottom through the Qt vertical bar, a quarter of a window per step. Prints
//   scroll-max-ms    the longest single GUI-thread step: one bar move (the engine's offset change
//                    and the bars' update) plus the event-loop pass that paints it
//   scroll-steps, scroll-total-ms
#include "core/docwrapper.h"
#include "core/viewerhostwidget.h"
#include "ui/mainwindow/viewerscrollarea.h"

#include "appfixture.h"
#include "../benchapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    return runBench(argc, argv, "wynpdf-scrollbench", [](QApplication& app, const char* file) {
        int result = 0;
        {
            std::unique_ptr<DocWrapper> doc(new DocWrapper(QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath(), nullptr));
            ViewerHostWidget* host = doc->isValid() ? doc->viewerHostWidget() : nullptr;
            if (!host) {
                std::fprintf(stderr, "cannot open %s\n", file);
                result = 1;
            } else {
                ViewerScrollArea area(host);
                area.resize(1280, 1024);
                area.show();
                for (int i = 0; i < 20; ++i)
                    app.processEvents();
                QScrollBar* bar = area.verticalScrollBar();
                const int step = std::max(1, bar->pageStep() / 4);
                QElapsedTimer total;
                total.start();
                double longest = 0;
                int steps = 0;
                while (bar->value() < bar->maximum()) {
                    QElapsedTimer clock;
                    clock.start();
                    bar->setValue(std::min(bar->maximum(), bar->value() + step));
                    area.repaint();
                    app.processEvents();
                    longest = std::max(longest, clock.nsecsElapsed() / 1e6);
                    ++steps;
                }
                std::printf("scroll-max-ms %.1f\nscroll-steps %d\nscroll-total-ms %.1f\n", longest, steps,
                            total.nsecsElapsed() / 1e6);
            }
        }
        return result;
    });
}
