// wirak-ui-gallery: shows the gallery panel with every kind of control.
//   wirak-ui-gallery                       the panel, until it is closed
//   wirak-ui-gallery --screenshot FILE     saves the panel as a PNG and ends
//   wirak-ui-gallery --screen FILE         saves the whole screen, with a message
//                                          box and a progress dialog open, and ends

#include "qt/gallery_panel.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstring>
#include <thread>

using namespace wirak;

namespace {

int galleryCallback(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (control == kGalleryClose) runtime().quitUserInterface();
    if (control == kGalleryWrite) runtime().messagePopup("komunikat - Wirak -", "Zapis nastaw");
    if (control == kGalleryPrint) runtime().printPanel(panel, {"Galeria", "", true});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpApplication();
    app.setQuitOnLastWindowClosed(false);
    const char* panelShot = nullptr;
    const char* screenShot = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) panelShot = argv[i + 1];
        if (std::strcmp(argv[i], "--screen") == 0) screenShot = argv[i + 1];
    }
    QtFrontend frontend(runtime());
    frontend.start();
    int panel = runtime().loadPanel(galleryPanel(galleryCallback));
    fillGallery(runtime(), panel);
    runtime().showPanel(panel);

    std::thread uiThread([] {
        runtime().runUserInterface();
        // exit(), not quit(): quit() would first ask the windows, which stay.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    std::thread response;
    int progress = 0;
    if (screenShot != nullptr) {
        // Popups as another thread opens them while the panel stays drawn.
        response = std::thread([&progress] {
            progress = runtime().createProgressDialog(
                "Proszę czekać trzy minuty", "Postęp wyszukiwania Wiraków", false, "Przerwij");
            runtime().updateProgressDialog(progress, 42);
            runtime().messagePopup("Błąd RS232",
                                   "Brak odpowiedzi od Wiraka nr 12.\nSprawdź łączność.",
                                   MessageIcon::Error);
        });
    }
    if (panelShot != nullptr || screenShot != nullptr) {
        QTimer::singleShot(1500, &app, [&] {
            frontend.syncNow();
            if (panelShot != nullptr) frontend.window(panel)->grab().save(panelShot, "PNG");
            if (screenShot != nullptr)
                QGuiApplication::primaryScreen()->grabWindow(0).save(screenShot, "PNG");
            runtime().quitUserInterface();
        });
    }
    app.exec();
    runtime().quitUserInterface();
    frontend.shutdown();
    uiThread.join();
    if (response.joinable()) response.join();
    return 0;
}
