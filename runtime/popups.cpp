// Popups, progress dialogs, printing and the desktop opener of the run-time, and
// what frontends read to draw.

#include "platform/i18n.h"
#include "runtime/desktop_opener.h"
#include "runtime/runtime.h"

#include "platform/support_log.h"

#include <algorithm>
#include <filesystem>

namespace wirak {

// ---- The frontend ----

void Runtime::setFrontend(UiFrontend* frontend) {
    {
        // The wait gives mutex_ up while a call is still inside the old frontend, so that
        // releaseFrontend can take it and wake this thread. Once the count is zero the lock is
        // held again, and no new call can slip in between the check and the change of the pointer.
        std::unique_lock lock(mutex_);
        // A popup in progress on the old frontend must come back before it goes.
        stateSeen_.wait(lock, [&] { return frontendUsers_ == 0; });
        // announceChangesLocked calls the frontend with mutex_ held, so changing the pointer under
        // the same lock also means that the old frontend gets no news of changes from here on.
        frontend_ = frontend;
        // A frontend that attaches takes what is marked when it starts; from then
        // on it is told of the first new mark.
        changesAnnounced_ = false;
    }
    // Without a frontend the boxes still posted answer at once: the popup thread
    // ends, and none outlives the frontend it showed boxes on.
    if (frontend == nullptr) endPopupThread();
}

// Each non-null result must be matched by one releaseFrontend, or setFrontend waits for ever. A
// null result adds nothing to the count and must not be released. The call into the frontend is
// then made without mutex_, so it may last long and may read the run-time back.
UiFrontend* Runtime::acquireFrontend() {
    std::lock_guard lock(mutex_);
    if (frontend_ != nullptr) ++frontendUsers_;
    return frontend_;
}

// Wakes the waiter on every release, not just the last; setFrontend checks the count for itself.
void Runtime::releaseFrontend() {
    std::lock_guard lock(mutex_);
    --frontendUsers_;
    stateSeen_.notify_all();
}

// What the operator is shown, for the support log: before it is shown, so that
// a run that ends with a box on screen still has it; the answer follows.
static void notePopup(const PopupRequest& r) {
    if (r.kind == PopupKind::FileSelect)
        supportNote("file dialog \"" + r.file.title + "\"");
    else if (r.kind == PopupKind::PrintDialog)
        supportNote("print dialog");
    else
        supportNote("box \"" + r.title + "\" " + r.text);
}

// A plain message can only be closed, so it falls to the default case and adds no answer to the
// log.
static void noteAnswer(const PopupRequest& r, const PopupAnswer& answer) {
    switch (r.kind) {
        case PopupKind::FileSelect:
            supportNote(answer.accepted ? "file chosen: " + answer.path : "file dialog cancelled");
            break;
        case PopupKind::RetryCancel:
            supportNote(answer.accepted ? "answer: retry" : "answer: cancel");
            break;
        case PopupKind::YesNo:
            supportNote(answer.accepted ? "answer: yes" : "answer: no");
            break;
        case PopupKind::PrintDialog:
            supportNote(answer.accepted ? "printer chosen" : "print cancelled");
            break;
        default:
            break;
    }
}

// Blocks the calling thread until the frontend has an answer. No lock is taken across runPopup,
// and a caller must not hold mutex_ either, since acquireFrontend and releaseFrontend both take
// it.
PopupAnswer Runtime::ask(const PopupRequest& request) {
    UiFrontend* frontend = acquireFrontend();
    if (frontend == nullptr) return PopupAnswer{};  // nobody to ask: as if cancelled
    notePopup(request);
    PopupAnswer answer = frontend->runPopup(request);
    releaseFrontend();
    noteAnswer(request, answer);
    return answer;
}

// ---- Popups ----

// The line under a box's text that says how often it came again while shown.
static std::string repeatedLine(int repeats) {
    // Polish needs only two forms of this word: 1 takes "raz", while 2, 5 or 22 take "razy".
    return format(tr(repeats == 1 ? N_("(powtórzono %1 raz)") : N_("(powtórzono %1 razy)")),
                  repeats);
}

// The caller hands over an entry it has just put into shownMessages_, and this loop is what erases
// it. Title, text and icon stay as inserted, and list iterators survive other insertions and
// erasures, so they are read without a lock; only repeats needs messagesMutex_.
void Runtime::showCounted(std::list<ShownMessage>::iterator shown) {
    PopupRequest r;
    r.kind = PopupKind::Message;
    r.title = shown->title;
    r.text = shown->text;
    r.icon = shown->icon;
    for (;;) {
        ask(r);
        std::lock_guard lock(messagesMutex_);
        // The check and the erasure share one lock. A repeat is thus either counted before this
        // point and gets another box, or it finds no entry and opens a box of its own; none is
        // lost in between.
        if (shown->repeats == 0) {
            shownMessages_.erase(shown);
            return;
        }
        // The repeats in one box; those that come while it is up follow it.
        r.text = shown->text + "\n" + repeatedLine(shown->repeats);
        // Counting starts afresh for each box: three repeats behind the first box give a second
        // one saying 3, and two more that arrive behind that one give a third saying 2, not 5.
        shown->repeats = 0;
    }
}

// Returns when the operator has closed the box, except for a message that is already listed: that
// call only raises the count and returns at once, so kUiOk does not prove that this repeat has
// been seen.
int Runtime::messagePopup(const std::string& title, const std::string& text, MessageIcon icon) {
    std::list<ShownMessage>::iterator shown;
    {
        std::lock_guard lock(messagesMutex_);
        for (ShownMessage& m : shownMessages_) {
            // All three must match; the same text with another icon is a box of its own.
            if (m.title == title && m.text == text && m.icon == icon) {
                ++m.repeats;  // told once more when the box on screen is closed
                return kUiOk;
            }
        }
        // Inserted under the same lock as the search above, so two threads with the same message
        // cannot both open a box for it.
        shown = shownMessages_.insert(shownMessages_.end(), ShownMessage{title, text, icon, 0});
    }
    showCounted(shown);
    return kUiOk;
}

// Queues the box for the popup thread and does not wait for it. A given callback runs once in
// either case: on the popup thread after the box is closed, or on the calling thread before this
// returns if the message is a repeat or no frontend is attached. It must cope with both threads.
void Runtime::postMessagePopup(const std::string& title, const std::string& text, MessageIcon icon,
                               std::function<void()> closed) {
    {
        std::lock_guard lock(messagesMutex_);
        bool counted = false;
        for (ShownMessage& m : shownMessages_) {
            if (m.title == title && m.text == text && m.icon == icon) {
                ++m.repeats;
                counted = true;
                break;
            }
        }
        bool attached = false;
        {
            // mutex_ is taken inside messagesMutex_ here, and code that needs both must keep this
            // order. setFrontend, for one, has let mutex_ go before endPopupThread takes
            // messagesMutex_.
            std::lock_guard frontendLock(mutex_);
            attached = frontend_ != nullptr;
        }
        if (!counted && attached) {
            auto shown =
                shownMessages_.insert(shownMessages_.end(), ShownMessage{title, text, icon, 0});
            // The entry is listed in shownMessages_ from the moment it is posted, so repeats are
            // counted even while the box still waits behind others.
            posted_.push_back(PostedMessage{shown, std::move(closed)});
            if (!popupThreadRunning_) {
                // The last popup thread has found nothing more to show and is ending.
                if (popupThread_.joinable()) popupThread_.join();
                // The new thread first locks messagesMutex_, which is held here. It therefore
                // cannot clear popupThreadRunning_ before the flag has been set.
                popupThread_ = std::thread([this] { runPostedMessages(); });
                popupThreadRunning_ = true;
            }
            return;
        }
    }
    // A repeat, or nobody to show it to: nothing stays open.
    if (closed) closed();
}

void Runtime::runPostedMessages() {
    std::unique_lock lock(messagesMutex_);
    while (!posted_.empty()) {
        // Taken out of the queue while the lock is held, because others may post while the box is
        // on screen.
        PostedMessage m = std::move(posted_.front());
        posted_.pop_front();
        lock.unlock();
        showCounted(m.shown);
        // Runs without a lock and after showCounted has erased the entry, so the callback may post
        // the same text again as a new box. It must not detach the frontend: setFrontend(nullptr)
        // would join the very thread it runs on.
        if (m.closed) m.closed();
        lock.lock();
    }
    // Cleared under the same lock that found posted_ empty. A poster has either queued its box
    // before that look, or it sees false and starts a new thread, so no box is left waiting
    // without a thread.
    popupThreadRunning_ = false;
}

void Runtime::endPopupThread() {
    std::thread ending;
    {
        std::lock_guard lock(messagesMutex_);
        // A box posted while it still runs is its work; one posted after it has
        // found nothing more to show starts a thread of its own.
        ending.swap(popupThread_);
    }
    // Joined outside the lock: the thread needs messagesMutex_ to finish its work, and a join that
    // held it would never return.
    if (ending.joinable()) ending.join();
}

// True means retry. Without a frontend the answer is as if cancelled, so a caller that loops until
// success stops instead of retrying unattended.
bool Runtime::retryCancelPopup(const std::string& title, const std::string& text) {
    PopupRequest r;
    r.kind = PopupKind::RetryCancel;
    r.title = title;
    r.text = text;
    r.icon = MessageIcon::Error;
    return ask(r).accepted;
}

int Runtime::confirmPopup(const std::string& title, const std::string& text, bool noByDefault) {
    PopupRequest r;
    r.kind = PopupKind::YesNo;
    r.title = title;
    r.text = text;
    r.noByDefault = noByDefault;
    return ask(r).accepted ? 1 : 0;
}

FileSelection Runtime::fileSelectPopup(const FileSelectRequest& request, std::string* path) {
    PopupRequest r;
    r.kind = PopupKind::FileSelect;
    r.title = request.title;
    r.file = request;
    PopupAnswer answer = ask(r);
    if (!answer.accepted || answer.path.empty()) return FileSelection::Cancelled;
    if (path != nullptr) *path = answer.path;
    std::error_code ec;
    // The error_code form returns false instead of throwing, so a path that cannot be looked up
    // counts as a new file. NewFile can come back from openFilePopup too, when the chosen name
    // does not exist.
    return std::filesystem::exists(answer.path, ec) ? FileSelection::ExistingFile
                                                    : FileSelection::NewFile;
}

SaveChoice Runtime::saveFilePopup(const std::string& title, const std::string& proposedName,
                                  const std::string& pattern, FileDialogButton button,
                                  std::string* path, const std::string& filterList) {
    FileSelectRequest request;
    request.mode = FileDialogMode::Save;
    request.title = title;
    request.proposedName = proposedName;
    request.defaultPattern = pattern;
    request.filterList = filterList.empty() ? pattern : filterList;
    request.allowNewFolders = true;
    request.button = button;
    // Collected in a local, so that the caller's path changes only together with
    // SaveChoice::Write; after a cancel or a refused overwrite it still has its old content.
    std::string chosenPath;
    const FileSelection chosen = fileSelectPopup(request, &chosenPath);
    if (chosen == FileSelection::Cancelled) return SaveChoice::Cancelled;
    if (chosen == FileSelection::ExistingFile &&
        confirmPopup(N_("Uwaga !!!"),
                     N_(" ==== Plik o padanej nazwie już istnieje ====\n                         "
                        "Zmienić ???")) == 0)
        return SaveChoice::KeptExisting;
    if (path != nullptr) *path = chosenPath;
    return SaveChoice::Write;
}

FileSelection Runtime::openFilePopup(const std::string& title, const std::string& pattern,
                                     std::string* path, const std::string& filterList,
                                     bool onlyFilters) {
    FileSelectRequest request;
    request.mode = FileDialogMode::Open;
    request.title = title;
    request.proposedName = pattern;
    request.defaultPattern = pattern;
    // Without a list of filters the pattern serves as the only one, so "*.txt" alone offers just
    // that.
    request.filterList = filterList.empty() ? pattern : filterList;
    request.restrictToFilter = onlyFilters;
    request.button = FileDialogButton::Load;
    return fileSelectPopup(request, path);
}

void showMessageBox(const std::string& title, const std::string& text) {
    runtime().messagePopup(title, text);
}

bool askRetryBox(const std::string& title, const std::string& text) {
    return runtime().retryCancelPopup(title, text);
}

// ---- Progress dialogs ----

int Runtime::addProgressDialog(const std::string& title, const std::string& label, bool modal,
                               const std::string& abortCaption) {
    std::lock_guard lock(mutex_);
    // Handles count upwards, so one kept after its dialog was discarded finds nothing here rather
    // than a newer dialog.
    int handle = nextProgress_++;
    ProgressDialog& d = progress_[handle];
    d.state = ProgressSnapshot{true, title, label, abortCaption, modal, 0, false};
    changedProgress_.push_back(handle);
    announceChangesLocked();
    return handle;
}

// The frontend is told of a new dialog by a direct call, after mutex_ has been released, as it is
// when one is discarded. Changes of percent and label only leave marks, which takeChanges
// collects.
int Runtime::createProgressDialog(const std::string& title, const std::string& label, bool modal,
                                  const std::string& abortCaption) {
    int handle = addProgressDialog(title, label, modal, abortCaption);
    tellProgress(handle, progressSnapshot(handle));
    return handle;
}

void Runtime::tellProgress(int dialog, const ProgressSnapshot& state) {
    if (UiFrontend* frontend = acquireFrontend()) {
        frontend->progressDialogChanged(dialog, state);
        releaseFrontend();
    }
}

// The return value carries the operator's abort: 1 once it was asked for, otherwise 0, so a job
// learns of it by reporting its progress. A percent of 130 counts as 100 and -5 as 0, and
// reporting 42 twice leaves one mark.
int Runtime::updateProgressDialog(int dialog, int percent) {
    std::lock_guard lock(mutex_);
    auto it = progress_.find(dialog);
    if (it == progress_.end()) return kUiBadArgument;
    percent = std::clamp(percent, 0, 100);
    if (it->second.state.percent != percent) {
        it->second.state.percent = percent;
        changedProgress_.push_back(dialog);
        announceChangesLocked();
    }
    return it->second.state.aborted ? 1 : 0;
}

int Runtime::setProgressLabel(int dialog, const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = progress_.find(dialog);
    if (it == progress_.end()) return kUiBadArgument;
    if (it->second.state.label != label) {
        it->second.state.label = label;
        changedProgress_.push_back(dialog);
        announceChangesLocked();
    }
    return 0;
}

int Runtime::discardProgressDialog(int dialog) {
    ProgressSnapshot last;
    {
        std::lock_guard lock(mutex_);
        auto it = progress_.find(dialog);
        if (it == progress_.end()) return kUiBadArgument;
        // Copied before the erasure, so that the frontend still receives the title and label along
        // with exists set to false.
        last = it->second.state;
        progress_.erase(it);
        changedProgress_.push_back(dialog);
        announceChangesLocked();
    }
    last.exists = false;
    tellProgress(dialog, last);
    return kUiOk;
}

ProgressSnapshot Runtime::progressSnapshot(int dialog) const {
    std::lock_guard lock(mutex_);
    auto it = progress_.find(dialog);
    return it == progress_.end() ? ProgressSnapshot{} : it->second.state;
}

std::vector<int> Runtime::progressDialogs() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [handle, d] : progress_) out.push_back(handle);
    return out;
}

// Only raises a flag. The dialog stays until the job, which sees the flag at its next
// updateProgressDialog, calls discardProgressDialog.
int Runtime::operatorAbortProgress(int dialog) {
    std::lock_guard lock(mutex_);
    auto it = progress_.find(dialog);
    if (it == progress_.end()) return kUiBadArgument;
    if (it->second.state.abortCaption.empty()) return kUiRefused;  // it has no abort button
    it->second.state.aborted = true;
    changedProgress_.push_back(dialog);
    announceChangesLocked();
    return kUiOk;
}

// ---- Printing and the desktop ----

int Runtime::printPanel(int panel, const PanelPrintRequest& request) {
    if (!isPanelLoaded(panel)) return kUiBadPanel;
    UiFrontend* frontend = acquireFrontend();
    if (frontend == nullptr) return kPrintCancelled;
    int status = frontend->printPanel(panel, request);
    releaseFrontend();
    return status;
}

int Runtime::printTextBuffer(const std::string& text, const std::string& title) {
    UiFrontend* frontend = acquireFrontend();
    if (frontend == nullptr) return kUiBadArgument;  // no printer without a frontend
    int status = frontend->printText(text, title);
    releaseFrontend();
    return status;
}

int Runtime::printTextDocument(const std::string& text, const TextPrintRequest& request) {
    UiFrontend* frontend = acquireFrontend();
    if (frontend == nullptr) return kUiBadArgument;  // no printer without a frontend
    int status = frontend->printTextDocument(text, request);
    releaseFrontend();
    return status;
}

int Runtime::saveGraphImage(int panel, const std::vector<int>& graphs,
                            const std::string& proposedName) {
    if (!isPanelLoaded(panel)) return kUiBadPanel;
    std::string path;
    if (saveFilePopup(N_("Zapisz obraz"), proposedName, "*.png", FileDialogButton::Save, &path,
                      "*.png; *.pdf") != SaveChoice::Write)
        return kPrintCancelled;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension != ".png" && extension != ".pdf") path += ".png";
    UiFrontend* frontend = acquireFrontend();
    // Stands if the frontend was detached between the file dialog and this point.
    int status = kUiRefused;
    if (frontend != nullptr) {
        status = frontend->saveGraphImage(panel, graphs, path);
        releaseFrontend();
    }
    if (status < 0) messagePopup(N_("Uwaga"), format(tr("Błąd zapisu obrazu\n%1"), path));
    return status;
}

int Runtime::openWithDesktop(const std::string& path) {
    UiFrontend* frontend = acquireFrontend();
    // A run without a frontend can still open files, through the opener of its own.
    if (frontend == nullptr) return launchDesktopOpener(path);
    int status = frontend->openWithDesktop(path);
    releaseFrontend();
    return status;
}

// ---- What frontends read ----

UiChanges Runtime::takeChanges() {
    // Marks are handed over and cleared under one lock, so a change from another thread is either
    // in this batch or marks anew for the next.
    std::lock_guard lock(mutex_);
    UiChanges out;
    for (int handle : changedPanels_) {
        Panel* p = panelLocked(handle);
        if (p == nullptr) continue;
        PanelChange change{handle, p->changes, {}};
        for (Control& c : p->controls) {
            if (c.changes == 0) continue;
            change.controls.push_back(ControlChange{c.def.id, c.changes});
            c.changes = 0;
        }
        p->changes = 0;
        p->marked = false;
        out.panels.push_back(std::move(change));
    }
    changedPanels_.clear();
    out.discarded.swap(discardedPanels_);
    // A dialog is listed once per change, so {3, 1, 3} becomes {1, 3}. Panels need no such step,
    // because their marked flag keeps each to a single entry.
    std::sort(changedProgress_.begin(), changedProgress_.end());
    changedProgress_.erase(std::unique(changedProgress_.begin(), changedProgress_.end()),
                           changedProgress_.end());
    out.progressDialogs.swap(changedProgress_);
    changesAnnounced_ = false;  // the next mark tells the frontend again
    return out;
}

ControlSnapshot Runtime::controlSnapshot(int panel, int control) const {
    return readControl(panel, control, ControlSnapshot{}, [](const Control& c) {
        ControlSnapshot s;
        s.kind = c.def.kind;
        s.name = c.def.name;
        s.label = c.label;
        s.value = c.value;
        s.text = c.text;
        s.ringIndex = c.ringIndex;
        s.ringItems = c.def.items;
        s.onText = c.onText;
        s.offText = c.offText;
        s.captionsSet = c.captionsSet;
        s.dimmed = c.dimmed;
        s.visible = c.visible;
        s.textColour = c.textColour;
        s.backColour = c.backColour;
        s.onColour = c.onColour;
        s.offColour = c.offColour;
        s.minimum = c.def.minimum;
        s.maximum = c.def.maximum;
        // Integer controls show no decimals whatever their definition says; getText formats by the
        // same rule, so both agree.
        s.precision = c.def.numericType == NumericType::Integer ? 0 : c.def.precision;
        s.maxLength = c.def.maxLength;
        s.edited = c.edited;
        s.interval = c.timer.interval;
        s.enabled = c.timer.enabled;
        s.listCount = static_cast<int>(c.list.items.size());
        s.listSelected = c.list.selected;
        return s;
    });
}

PanelSnapshot Runtime::panelSnapshot(int panel) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    if (p == nullptr) return {};
    return PanelSnapshot{p->def.name, p->title, p->visible, p->modal};
}

}  // namespace wirak
