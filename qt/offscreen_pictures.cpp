#include "qt/offscreen_pictures.h"

#include "qt/graph_image.h"
#include "qt/graph_view.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "runtime/runtime.h"

#include <QApplication>

namespace wirak {

OffscreenPictures::~OffscreenPictures() {
    {
        std::lock_guard lock(mutex_);
        if (app_ != nullptr)
            QMetaObject::invokeMethod(
                app_, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    if (thread_.joinable()) thread_.join();
}

void OffscreenPictures::start() {
    std::unique_lock lock(mutex_);
    if (!started_) {
        started_ = true;
        thread_ = std::thread([this] { run(); });
    }
    ready_.wait(lock, [this] { return app_ != nullptr; });
}

void OffscreenPictures::run() {
    // The offscreen platform whatever the environment says: there is no screen
    // to show on, and none is needed to draw.
    static int argc = 3;
    static char name[] = "wirak", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    QApplication app(argc, argv);
    setUpApplication();
    app.setQuitOnLastWindowClosed(false);
    {
        std::lock_guard lock(mutex_);
        app_ = &app;
    }
    ready_.notify_all();
    app.exec();
    std::lock_guard lock(mutex_);
    app_ = nullptr;
}

int OffscreenPictures::save(int panel, const std::vector<int>& graphs, const std::string& path) {
    start();
    int status = kUiRefused;
    QCoreApplication* app = nullptr;
    {
        std::lock_guard lock(mutex_);
        app = app_;
    }
    if (app == nullptr) return status;
    // The panel as the desktop draws it, never shown: its graphs take their
    // plots, axes and cursors from the run-time, then are drawn into the file.
    QMetaObject::invokeMethod(
        app,
        [&] {
            std::optional<PanelDef> def = rt_.panelDefinition(panel);
            if (!def) {
                status = kUiBadPanel;
                return;
            }
            PanelWindow window(rt_, panel, *def);
            window.refreshAll();
            std::vector<GraphView*> views;
            for (int control : graphs)
                if (auto* g = dynamic_cast<GraphView*>(window.view(control))) views.push_back(g);
            status = writeGraphImage(views, QString::fromStdString(path)) ? kUiOk : kUiBadArgument;
        },
        Qt::BlockingQueuedConnection);
    return status;
}

}  // namespace wirak
