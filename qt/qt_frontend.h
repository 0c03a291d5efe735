#pragma once
// The Qt 6 frontend. It owns the process's main thread (the Qt event loop):
// it draws every loaded panel as a window from the run-time's change marks. The
// run-time tells it when marks are pending; that arms a single-shot timer, so a
// burst of changes is drawn 30 times a second at most however fast the program
// writes, and a program where nothing changes never wakes it. It shows the popups, progress dialogs
// and the print dialog that any thread asks for. A thread that asks waits for the answer; the Qt
// thread itself never waits for the program.

#include "runtime/runtime.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QDialog;
class QString;
class QPrinter;

namespace wirak {

class PanelWindow;
class ProgressWindow;

class QtFrontend : public QObject, public UiFrontend {
  public:
    // The least time between two draws.
    static constexpr int kRedrawIntervalMs = 33;

    explicit QtFrontend(Runtime& rt = runtime());
    ~QtFrontend() override;

    // Attaches to the run-time and starts drawing (Qt thread).
    void start();
    // Answers every waiting popup as cancelled, stops drawing and detaches
    // (Qt thread). Popups asked later are answered at once as cancelled.
    void shutdown();
    // Answers every waiting popup as cancelled, and every later one at once, so
    // that the program's orderly exit is not held back by a question (any thread).
    void cancelPopups();
    // Draws every pending change now instead of at the next tick (Qt thread).
    void syncNow();
    // A draw of pending marks is due (Qt thread; tests look at it).
    bool redrawArmed() const { return redraw_.isActive(); }

    PanelWindow* window(int panel) const;
    // The printer the operator chose last (tests point it at a PDF file).
    QPrinter* printer() const { return printer_.get(); }
    QDialog* progressWindow(int dialog) const;

    // ---- UiFrontend (any thread) ----
    PopupAnswer runPopup(const PopupRequest& request) override;
    int printPanel(int panel, const PanelPrintRequest& request) override;
    int printText(const std::string& text, const std::string& title) override;
    int printTextDocument(const std::string& text, const TextPrintRequest& request) override;
    int saveGraphImage(int panel, const std::vector<int>& graphs, const std::string& path) override;
    void exitRequested() override;   // cancelPopups()
    void changesPending() override;  // arms the redraw on the Qt thread

  private:
    // A request of another thread waiting for the Qt thread.
    struct Pending {
        std::mutex mutex;  // guards the fields below; written by the Qt thread or shutdown()
        std::condition_variable cv;
        bool done = false;       // the caller may go on
        bool completed = false;  // the Qt thread did the job (not cancelled)
        int result = 0;
        PopupAnswer answer;
    };

    // Runs `job` on the Qt thread and returns what it returned; `cancelled`
    // when the frontend shuts down first. Directly when called on the Qt thread.
    int runOnQtThread(const std::function<int(PopupAnswer*)>& job, int cancelled,
                      PopupAnswer* answer);
    PopupAnswer execPopup(const PopupRequest& request);                    // Qt thread
    int execPrintPanel(int panel, const PanelPrintRequest& request);       // Qt thread
    int execPrintText(const std::string& text, const std::string& title);  // Qt thread
    int execPrintTextDocument(const std::string& text,
                              const TextPrintRequest& request);  // Qt thread
    int execSaveGraphImage(int panel, const std::vector<int>& graphs,
                           const std::string& path);  // Qt thread
    // A printer that prints into a file writes each job over the one before, so
    // the jobs after the first since the print dialog go to files of their own
    // beside the chosen one ("wydruk.pdf", then "wydruk-2.pdf"). Qt thread.
    class FileJob;
    void refreshProgress(int dialog);
    QString unitLine() const;  // "Wirak nr 5 [ABC]" for the printouts' header
    // The pages as they will print, before the print dialog; false: given up.
    bool preview(const std::string& title, const std::function<void(QPrinter*)>& paint);
    bool previewPanel(int panel, const PanelPrintRequest& request);
    // The print dialog, proposing the last folder printed into; false: cancelled.
    bool choosePrinter(const std::string& title);
    void armRedraw();  // Qt thread

    Runtime& rt_;
    QTimer redraw_;                // single-shot: the next draw of pending marks
    QElapsedTimer sinceLastDraw_;  // started by the first draw
    std::map<int, PanelWindow*> windows_;
    std::map<int, ProgressWindow*> progress_;
    std::unique_ptr<QPrinter> printer_;  // the printer the operator chose last
    QString chosenFile_;                 // the file the print dialog chose last ("" for a printer)
    int jobsIntoFile_ = 0;               // jobs printed into it and its siblings since; Qt thread
    bool attached_ = false;

    // Guards pending_ and closing_; written by requesting threads and the Qt thread.
    std::mutex pendingMutex_;
    std::vector<std::shared_ptr<Pending>> pending_;
    bool closing_ = false;
};

// Runs the desktop program: a QApplication on the calling (main) thread with
// the Qt frontend attached to runtime(), and the program's user-interface thread
// running `uiMain` (which loads the panels and calls runtime().runUserInterface()).
// Returns uiMain's result once both have ended.
int runQt(int argc, char** argv, const std::function<int()>& uiMain);

// The look shared by the program and its tests: style, font, Polish texts of
// Qt's own dialogs when the translations are installed.
void setUpApplication();

}  // namespace wirak
