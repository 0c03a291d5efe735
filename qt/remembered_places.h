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

}  // namespace wirak
