#pragma once
// The Qt frontend's part of the preferences: where each panel stood on the
// screen, and the last folder and files of each kind offered in the file dialogs.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QFileDialog;
class QPrintDialog;
class QWidget;

namespace wirak {

struct FileSelectRequest;

// The place to put a window of `size` last seen at `last`, when enough of it
// (its top strip, where it is dragged by) would be on one of the screens; none
// when the screen it stood on is gone or the place is off every screen.
std::optional<QRect> placeOnScreens(const QRect& last, const QList<QRect>& screens);

// A panel's window is put back where it stood last (when that is on a screen
// that exists), and its place is kept when it is hidden or goes.
void restoreWindowPlace(QWidget* window, const std::string& panelName);
void keepWindowPlace(const QWidget* window, const std::string& panelName);

// The kind of file a dialog asks for: its first pattern's extension ("nst" of
// "*.nst"), empty when it has none.
std::string fileKind(const FileSelectRequest& request);

// The folder to open the dialog in: the request's own, else the kind's last
// one, else the current folder.
QString dialogFolder(const FileSelectRequest& request);

// Offers the kind's last files in the dialog (a list under its file name: a
// pick selects the file).
void offerRecentFiles(QFileDialog& dialog, const FileSelectRequest& request);

// A file of the request's kind was chosen.
void noteChosenFile(const FileSelectRequest& request, const std::string& path);

// The kind of the printouts printed into files: its last folder is the one the
// print dialog proposes.
inline constexpr const char* kPrintoutFiles = "wydruk";

// The print dialog's file for printing into a file, when the printer names none:
// `name` (the printout's file name) in the last folder printed into. Only the
// dialog's field is filled, so the printer stays the one chosen; a printer that
// prints into a file already shows that file.
void proposePrintFolder(QPrintDialog& dialog, const QString& name);

// The print dialog printed into this file ("" for a printer).
void notePrintFile(const QString& path);

}  // namespace wirak
