#include "qt/qt_frontend.h"

#include "qt/graph_image.h"
#include "qt/graph_view.h"
#include "qt/panel_window.h"
#include "qt/printout.h"
#include "qt/remembered_places.h"
#include "wirak_version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTextDocument>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <clocale>
#include <thread>

#include "platform/i18n.h"
#include "runtime/text.h"

namespace wirak {

static QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), int(s.size()));
}

// A text of the program's in the operator's language.
static QString shown(const std::string& s) {
    return qs(shownText(s));
}

// ---- Progress dialogs ----

// A progress dialog that stays up until its owner discards it: Escape and the
// close box do nothing, and the abort button only tells the owner.
class ProgressWindow : public QDialog {
  public:
    ProgressWindow(Runtime& rt, int dialog, const ProgressSnapshot& s)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setWindowTitle(shown(s.title));
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(shown(s.label), this);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 100);
        bar_->setMinimumWidth(320);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        if (!s.abortCaption.empty()) {
            abort_ = new QPushButton(shown(s.abortCaption), this);
            layout->addWidget(abort_, 0, Qt::AlignHCenter);
            QObject::connect(abort_, &QPushButton::clicked, this,
                             [&rt, dialog] { rt.operatorAbortProgress(dialog); });
        }
        setWindowModality(s.modal ? Qt::ApplicationModal : Qt::NonModal);
    }

    void update(const ProgressSnapshot& s) {
        bar_->setValue(s.percent);
        label_->setText(shown(s.label));
        if (abort_ != nullptr) abort_->setEnabled(!s.aborted);
    }

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }

  private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* abort_ = nullptr;
};

// ---- The frontend ----

QtFrontend::QtFrontend(Runtime& rt) : rt_(rt), printer_(std::make_unique<QPrinter>()) {
    redraw_.setSingleShot(true);
    QObject::connect(&redraw_, &QTimer::timeout, this, [this] { syncNow(); });
}

QtFrontend::~QtFrontend() {
    shutdown();
    for (auto& [handle, w] : windows_) delete w;
    for (auto& [handle, d] : progress_) delete d;
}

void QtFrontend::start() {
    rt_.setFrontend(this);
    attached_ = true;
    syncNow();
}

void QtFrontend::changesPending() {
    // Under the run-time's lock on any thread: only a post to the Qt thread.
    QMetaObject::invokeMethod(
        this, [this] { armRedraw(); }, Qt::QueuedConnection);
}

void QtFrontend::armRedraw() {
    if (!attached_ || redraw_.isActive()) return;
    const qint64 since = sinceLastDraw_.isValid() ? sinceLastDraw_.elapsed() : kRedrawIntervalMs;
    redraw_.start(static_cast<int>(std::max<qint64>(0, kRedrawIntervalMs - since)));
}

void QtFrontend::cancelPopups() {
    std::lock_guard lock(pendingMutex_);
    closing_ = true;
    for (const auto& p : pending_) {
        std::lock_guard pl(p->mutex);
        p->done = true;  // the caller returns its "cancelled" result
        p->cv.notify_all();
    }
}

void QtFrontend::exitRequested() {
    cancelPopups();
}

void QtFrontend::shutdown() {
    cancelPopups();
    redraw_.stop();
    if (attached_) rt_.setFrontend(nullptr);
    attached_ = false;
}

PanelWindow* QtFrontend::window(int panel) const {
    auto it = windows_.find(panel);
    return it == windows_.end() ? nullptr : it->second;
}

QDialog* QtFrontend::progressWindow(int dialog) const {
    auto it = progress_.find(dialog);
    return it == progress_.end() ? nullptr : it->second;
}

void QtFrontend::syncNow() {
    redraw_.stop();  // a draw now serves the pending marks too
    sinceLastDraw_.start();
    UiChanges changes = rt_.takeChanges();
    for (int handle : changes.discarded) {
        auto it = windows_.find(handle);
        if (it == windows_.end()) continue;
        it->second->hide();
        it->second->deleteLater();  // it may be in the middle of handling an event
        windows_.erase(it);
    }
    for (const PanelChange& change : changes.panels) {
        auto it = windows_.find(change.panel);
        if (it == windows_.end()) {
            std::optional<PanelDef> def = rt_.panelDefinition(change.panel);
            if (!def) continue;
            auto* w = new PanelWindow(rt_, change.panel, *def);
            windows_[change.panel] = w;
            w->refreshAll();
            continue;
        }
        for (const ControlChange& c : change.controls)
            it->second->refreshControl(c.control, c.bits);
        if (change.bits & (kChangeTitle | kChangeShown)) it->second->refreshPanel();
    }
    for (int dialog : changes.progressDialogs) refreshProgress(dialog);
}

void QtFrontend::refreshProgress(int dialog) {
    ProgressSnapshot s = rt_.progressSnapshot(dialog);
    auto it = progress_.find(dialog);
    if (!s.exists) {
        if (it != progress_.end()) {
            it->second->hide();
            it->second->deleteLater();
            progress_.erase(it);
        }
        return;
    }
    if (it == progress_.end()) {
        auto* w = new ProgressWindow(rt_, dialog, s);
        it = progress_.emplace(dialog, w).first;
        w->show();
    }
    it->second->update(s);
}

// ---- Work for the Qt thread ----

int QtFrontend::runOnQtThread(const std::function<int(PopupAnswer*)>& job, int cancelled,
                              PopupAnswer* answer) {
    if (QThread::currentThread() == thread()) return job(answer);
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(pendingMutex_);
        if (closing_) return cancelled;
        pending_.push_back(pending);
    }
    QMetaObject::invokeMethod(
        this,
        [pending, job] {
            {
                std::lock_guard lock(pending->mutex);
                if (pending->done) return;  // cancelled before its turn
            }
            PopupAnswer a;
            int result = job(&a);
            std::lock_guard lock(pending->mutex);
            if (pending->done) return;
            pending->done = true;
            pending->completed = true;
            pending->result = result;
            pending->answer = a;
            pending->cv.notify_all();
        },
        Qt::QueuedConnection);
    int result = cancelled;
    {
        std::unique_lock lock(pending->mutex);
        pending->cv.wait(lock, [&] { return pending->done; });
        // Cancelled by shutdown: the "cancelled" result and an empty answer.
        if (pending->completed) {
            result = pending->result;
            if (answer != nullptr) *answer = pending->answer;
        }
    }
    std::lock_guard lock(pendingMutex_);
    std::erase(pending_, pending);
    return result;
}

PopupAnswer QtFrontend::runPopup(const PopupRequest& request) {
    PopupAnswer answer;
    runOnQtThread(
        [this, request](PopupAnswer* out) {
            *out = execPopup(request);
            return 0;
        },
        0, &answer);
    return answer;
}

int QtFrontend::printPanel(int panel, const PanelPrintRequest& request) {
    return runOnQtThread(
        [this, panel, request](PopupAnswer*) { return execPrintPanel(panel, request); },
        kPrintCancelled, nullptr);
}

int QtFrontend::printText(const std::string& text, const std::string& title) {
    return runOnQtThread([this, text, title](PopupAnswer*) { return execPrintText(text, title); },
                         kUiBadArgument, nullptr);
}

int QtFrontend::printTextDocument(const std::string& text, const TextPrintRequest& request) {
    return runOnQtThread(
        [this, text, request](PopupAnswer*) { return execPrintTextDocument(text, request); },
        kPrintCancelled, nullptr);
}

int QtFrontend::saveGraphImage(int panel, const std::vector<int>& graphs, const std::string& path) {
    return runOnQtThread([this, panel, graphs,
                          path](PopupAnswer*) { return execSaveGraphImage(panel, graphs, path); },
                         kUiBadArgument, nullptr);
}

// ---- Popups (Qt thread) ----

static QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

static QStringList patterns(const FileSelectRequest& f) {
    QStringList out;
    if (!f.defaultPattern.empty()) out << qs(f.defaultPattern).trimmed();
    for (const QString& p : qs(f.filterList).split(';', Qt::SkipEmptyParts))
        if (!out.contains(p.trimmed())) out << p.trimmed();
    if (!f.restrictToFilter) out << "*";
    return out;
}

static PopupAnswer execFileDialog(const FileSelectRequest& f) {
    QFileDialog dialog(nullptr, shown(f.title), dialogFolder(f));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the program asks itself
    if (!f.allowNewFolders) dialog.setOption(QFileDialog::ReadOnly);
    bool save = f.mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (f.mode == FileDialogMode::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilters(patterns(f));
    }
    if (!f.proposedName.empty() && f.proposedName.find('*') == std::string::npos)
        dialog.selectFile(qs(f.proposedName));
    static const char* captions[] = {"OK", "Wczytaj", "Zapisz", "Wybierz"};
    dialog.setLabelText(QFileDialog::Accept, captions[int(f.button)]);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (f.mode == FileDialogMode::Open) offerRecentFiles(dialog, f);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const std::string chosen = dialog.selectedFiles().first().toStdString();
    noteChosenFile(f, chosen);
    return PopupAnswer{true, chosen};
}

PopupAnswer QtFrontend::execPopup(const PopupRequest& r) {
    if (r.kind == PopupKind::FileSelect) return execFileDialog(r.file);
    QMessageBox box(qtIcon(r.icon), shown(r.title), shown(r.text), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);  // the program's texts are never markup
    box.setWindowModality(Qt::ApplicationModal);
    switch (r.kind) {
        case PopupKind::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            return PopupAnswer{box.exec() == QMessageBox::Retry, {}};
        case PopupKind::YesNo:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(r.noByDefault ? QMessageBox::No : QMessageBox::Yes);
            return PopupAnswer{box.exec() == QMessageBox::Yes, {}};
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return PopupAnswer{true, {}};
    }
}

// ---- Printing (Qt thread) ----

// One job on the printer: when the printer prints into the file the dialog
// chose, a second job would replace the first one's pages, so it goes to a file
// of its own beside it; the printer keeps the chosen name for the next dialog.
class QtFrontend::FileJob {
  public:
    explicit FileJob(QtFrontend& f) : f_(f) {
        QPrinter& p = *f_.printer_;
        if (f_.chosenFile_.isEmpty() || p.outputFileName() != f_.chosenFile_) return;
        if (++f_.jobsIntoFile_ == 1) return;
        const QFileInfo chosen(f_.chosenFile_);
        const QString suffix = chosen.suffix().isEmpty() ? QString() : "." + chosen.suffix();
        p.setOutputFileName(chosen.dir().filePath(chosen.completeBaseName() + "-" +
                                                  QString::number(f_.jobsIntoFile_) + suffix));
        renamed_ = true;
    }
    ~FileJob() {
        if (renamed_) f_.printer_->setOutputFileName(f_.chosenFile_);
    }
    FileJob(const FileJob&) = delete;
    FileJob& operator=(const FileJob&) = delete;

  private:
    QtFrontend& f_;
    bool renamed_ = false;
};

// A printout's file name of its title: "Rejestr kryterialny.pdf".
static QString printFileName(const QString& title) {
    QString name = title.trimmed();
    name.replace(QRegularExpression("[/\\\\:*?\"<>|]"), "_");
    return (name.isEmpty() ? QStringLiteral("wydruk") : name) + ".pdf";
}

int QtFrontend::execPrintPanel(int panel, const PanelPrintRequest& request) {
    syncNow();  // the panel as the program left it, hidden controls included
    if (window(panel) == nullptr) return kUiBadPanel;
    printer_->setDocName(shown(request.title));
    orientFor(*printer_, *window(panel));
    if (request.showDialog && !previewPanel(panel, request)) return kPrintCancelled;
    if (request.showDialog) {
        if (!choosePrinter(request.title)) return kPrintCancelled;
        syncNow();
    }
    PanelWindow* w = window(panel);
    if (w == nullptr) return kUiBadPanel;
    QPixmap image = w->page()->grab();
    if (!request.outputFile.empty())
        return image.save(qs(request.outputFile), "PNG") ? kUiOk : kUiBadArgument;
    FileJob job(*this);
    // At the screen's 96 pixels an inch the panel's fonts and strokes keep their
    // proportions on paper; the page is drawn as vectors all the same.
    const int resolution = printer_->resolution();
    printer_->setResolution(96);
    const bool printed =
        printPanelPage(*printer_, *w, makePrintHeader(unitLine(), shown(request.title)));
    printer_->setResolution(resolution);
    return printed ? kUiOk : kUiBadArgument;
}

bool QtFrontend::choosePrinter(const std::string& title) {
    // No parent: the window may go while the dialog is open.
    QPrintDialog dialog(printer_.get(), nullptr);
    dialog.setWindowTitle(shown(title));
    proposePrintFolder(dialog, printFileName(shown(title)));
    if (dialog.exec() != QDialog::Accepted) return false;
    chosenFile_ =
        printer_->outputFormat() == QPrinter::PdfFormat ? printer_->outputFileName() : QString();
    notePrintFile(chosenFile_);
    jobsIntoFile_ = 0;
    return true;
}

// The operator goes on from the preview to the print dialog or gives up. Qt thread.
bool QtFrontend::preview(const std::string& title, const std::function<void(QPrinter*)>& paint) {
    QDialog preview;  // no parent: the window that asked may go while it is open
    preview.setObjectName("printPreview");
    preview.setWindowTitle(qs(format(wirak::tr("Podgląd wydruku – %1"), shownText(title))));
    preview.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&preview);
    auto* pages = new QPrintPreviewWidget(printer_.get(), &preview);
    QObject::connect(pages, &QPrintPreviewWidget::paintRequested, &preview, paint);
    layout->addWidget(pages);
    auto* buttons = new QDialogButtonBox(&preview);
    buttons->addButton(qs(wirak::tr("Drukuj...")), QDialogButtonBox::AcceptRole);
    buttons->addButton(qs(wirak::tr("Anuluj")), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &preview, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    layout->addWidget(buttons);
    preview.resize(900, 700);
    pages->fitInView();
    return preview.exec() == QDialog::Accepted;
}

bool QtFrontend::previewPanel(int panel, const PanelPrintRequest& request) {
    return preview(request.title, [&](QPrinter* printer) {
        PanelWindow* w = window(panel);
        if (w == nullptr) return;
        const int resolution = printer->resolution();
        printer->setResolution(96);
        printPanelPage(*printer, *w, makePrintHeader(unitLine(), shown(request.title)));
        printer->setResolution(resolution);
    });
}

// The unit as the main panel shows it, for the printouts' header.
QString QtFrontend::unitLine() const {
    const int main = rt_.findPanel("Wrakl_v01");
    if (main < 0) return {};
    const int unit = rt_.findControl(main, "unit");
    const int name = rt_.findControl(main, "name");
    if (unit < 0 || name < 0) return {};
    return qs(format(wirak::tr("Wirak nr %1 [%2]"), int(rt_.getValue(main, unit)),
                     qs(rt_.getText(main, name)).trimmed().toStdString()));
}

int QtFrontend::execPrintText(const std::string& text, const std::string& title) {
    // Without a printer on the machine there is nowhere to print to.
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty())
        return kUiBadArgument;
    printer_->setDocName(shown(title));
    FileJob job(*this);
    printer_->setPageOrientation(QPageLayout::Portrait);
    // Columns of the printouts line up in a fixed pitch.
    return printTextPages(*printer_, qs(text), makePrintHeader(unitLine(), shown(title)))
               ? kUiOk
               : kUiBadArgument;
}

int QtFrontend::execPrintTextDocument(const std::string& text, const TextPrintRequest& request) {
    const QString unit = request.unit.empty() ? unitLine() : shown(request.unit);
    const QString subject = shown(request.subject.empty() ? request.title : request.subject);
    printer_->setDocName(shown(request.title));
    printer_->setPageOrientation(QPageLayout::Portrait);
    auto paint = [&](QPrinter* printer) {
        printTextPages(*printer, qs(text), makePrintHeader(unit, subject));
    };
    if (request.showDialog && (!preview(request.title, paint) || !choosePrinter(request.title)))
        return kPrintCancelled;
    // Without a printer on the machine there is nowhere to print to.
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty())
        return kUiBadArgument;
    FileJob job(*this);
    return printTextPages(*printer_, qs(text), makePrintHeader(unit, subject)) ? kUiOk
                                                                               : kUiBadArgument;
}

int QtFrontend::execSaveGraphImage(int panel, const std::vector<int>& graphs,
                                   const std::string& path) {
    syncNow();  // the graphs as the program left them
    PanelWindow* w = window(panel);
    if (w == nullptr) return kUiBadPanel;
    std::vector<GraphView*> views;
    for (int control : graphs)
        if (auto* g = dynamic_cast<GraphView*>(w->view(control))) views.push_back(g);
    if (views.size() != graphs.size()) return kUiWrongKind;
    return writeGraphImage(views, qs(path)) ? kUiOk : kUiBadArgument;
}

// ---- The program ----

void setUpApplication() {
    // The desktop ties the windows to wirak.desktop (its icon and name); the
    // version is the one --version prints.
    QApplication::setApplicationName("wirak");
    QApplication::setApplicationVersion(WIRAK_VERSION_STRING);
    QGuiApplication::setDesktopFileName("wirak");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont font("DejaVu Sans");
    font.setPointSize(9);
    QApplication::setFont(font);
    // Qt's own buttons and dialogs in the language of the program's texts.
    static QTranslator translator;
    if (translator.load(QString("qtbase_") + languageCode(currentLanguage()),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);
}

int runQt(int argc, char** argv, const std::function<int()>& uiMain) {
    QApplication app(argc, argv);
    // Qt takes the C library's locale from the environment; with a Polish one,
    // the program's own formatted numbers (displays, files, printouts) would be
    // written with a decimal comma. They keep the point.
    std::setlocale(LC_NUMERIC, "C");
    // It takes the messages' locale as well, which the language chosen had set.
    setLanguage(currentLanguage());
    setUpApplication();
    app.setQuitOnLastWindowClosed(false);  // the program decides when it ends
    QtFrontend frontend(runtime());
    frontend.start();
    int result = 0;
    std::thread uiThread([&] {
        runtime().adoptUiThread();
        result = uiMain();
        // exit(), not quit(): quit() would first ask the windows, which stay.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    // The desktop may have ended the session from outside: the program's own
    // exit then runs (a no-op once the program has ended).
    runtime().requestExit();
    frontend.shutdown();
    uiThread.join();
    return result;
}

}  // namespace wirak
