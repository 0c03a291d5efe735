#pragma once
// What the run-time asks of a frontend: the popups that need an operator's
// answer, the printer and the desktop's opener. The Qt frontend shows real
// dialogs; the headless frontend records each request and answers it from its
// script. Drawing is not requested here: a frontend draws from the run-time's
// change marks when it is told that some are pending, at a rate of its own.

#include <string>
#include <vector>

namespace wirak {

enum class PopupKind {
    Message,      // OK only
    RetryCancel,  // Retry and Cancel, with an error icon
    YesNo,        // a confirmation
    FileSelect,   // choose a file to open or to save
    PrintDialog,  // choose the printer (asked by a panel printout)
};

enum class MessageIcon { None, Information, Warning, Error };

// Folder: the dialog chooses a folder (made anew when new folders are allowed).
enum class FileDialogMode { Open, Save, Folder };

// The caption of the file dialog's accept button.
enum class FileDialogButton { Ok, Load, Save, Select };

// What a file selection popup shows.
struct FileSelectRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string title;
    std::string proposedName;       // "name.nst", or a pattern such as "*.nst"
    std::string defaultPattern;     // the pattern shown first, "*.nst"
    std::string filterList;         // patterns separated by ';': "*.h86; *.hex"
    std::string startFolder;        // empty: the current folder
    bool restrictToFilter = false;  // no "every file" choice
    bool allowNewFolders = false;
    FileDialogButton button = FileDialogButton::Ok;
};

struct PopupRequest {
    PopupKind kind = PopupKind::Message;
    std::string title;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    FileSelectRequest file;    // FileSelect
    std::string panelName;     // PrintDialog: the panel to be printed
    bool noByDefault = false;  // YesNo: No is the button Enter presses
};

// The operator's answer: `accepted` is OK, Retry, Yes, or a chosen file (its
// path in `path`) or printer; false is Cancel, No or a closed dialog.
struct PopupAnswer {
    bool accepted = false;
    std::string path;
};

// A printout of a panel's image.
struct PanelPrintRequest {
    std::string title;       // the print job's title
    std::string outputFile;  // when set, the image goes into this file after the dialog
    bool showDialog = true;  // false: the printer chosen last time
};

// A text printout of its own, not one that follows a panel's image (which has
// chosen the printer already).
struct TextPrintRequest {
    std::string title;        // the print job's title (and the file proposed for it)
    std::string subject;      // what the header says is printed; empty: the title
    std::string unit;         // the header's unit line; empty: the unit the main panel shows
    bool showDialog = false;  // the preview and the print dialog first
};

// What a progress dialog shows.
struct ProgressState {
    bool exists = false;
    std::string title;
    std::string label;
    std::string abortCaption;  // empty: no abort button
    bool modal = true;
    int percent = 0;
    bool aborted = false;
};

class UiFrontend {
  public:
    virtual ~UiFrontend() = default;

    // Shows the popup and returns the operator's answer. Called on the
    // requesting thread with no run-time lock held; blocks that thread only.
    virtual PopupAnswer runPopup(const PopupRequest& request) = 0;

    // Prints a panel's image after the print dialog. Returns 0, kPrintCancelled
    // when the operator cancels the dialog, or a negative status.
    virtual int printPanel(int panel, const PanelPrintRequest& request) = 0;

    // Prints a text in a fixed-pitch font on the printer chosen last (or the
    // default one). Returns 0 or a negative status.
    virtual int printText(const std::string& text, const std::string& title) = 0;

    // A text printout with a header of its own, after the preview and the print
    // dialog when the request asks for them. Returns 0, kPrintCancelled or a
    // negative status. The default, for a frontend without dialogs (headless),
    // prints it as printText does.
    virtual int printTextDocument(const std::string& text, const TextPrintRequest& request);

    // Writes graphs of a panel, one below the other as they stand on screen, into
    // a picture whose file extension chooses the kind: ".png" at twice the size on
    // screen, ".pdf" drawn as vectors. Returns 0 or a negative status; the default,
    // for a frontend that draws nothing, writes nothing and refuses.
    virtual int saveGraphImage(int panel, const std::vector<int>& graphs, const std::string& path);

    // Opens a file with the desktop's opener. Returns 0 or a negative status.
    virtual int openWithDesktop(const std::string& path);

    // A progress dialog was created (`exists` true) or discarded (false). Told on
    // the owner's thread; the Qt frontend draws dialogs from change marks instead.
    virtual void progressDialogChanged(int dialog, const ProgressState& state);

    // Change marks are pending: the first mark since the frontend last took
    // them (Runtime::takeChanges). Called on the thread that made the change,
    // with the run-time's lock held: it may only post to the frontend's own
    // thread, never call back into the run-time. The default does nothing.
    virtual void changesPending() {}

    // The program is asked to end (Runtime::requestExit; any thread): popups
    // that wait for the operator, and those asked from now on, are answered as
    // cancelled, so that nothing holds the orderly exit back.
    virtual void exitRequested();
};

}  // namespace wirak
