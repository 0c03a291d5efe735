/*
 * Carries window positions and file-dialog choices over through the shared preferences store. A
 * window's place is written by one function and read back by another, which first tests it against
 * the screens present now. File history is keyed by a short kind string derived from the request,
 * so the folder lookup, the recent list and the recording of a choice must all derive it the same
 * way. Printouts use one fixed kind instead.
 */
#include "qt/remembered_places.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

#include "platform/i18n.h"
#include "platform/preferences.h"
#include "runtime/frontend.h"

namespace wirak {

namespace {

// The strip along a window's top that must stay on a screen for the operator
// to reach it and drag it back.
constexpr int kGripHeight = 24;
constexpr int kGripWidth = 48;

}  // namespace

// Each screen is judged alone, so pieces of the strip on two screens are not added up. With a
// screen starting at y = 0, a window at y = -12 shows 12 rows of its strip and passes; at y = -13
// it shows 11 and fails.
std::optional<QRect> placeOnScreens(const QRect& last, const QList<QRect>& screens) {
    const QRect grip(last.x(), last.y(), last.width(), kGripHeight);
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(grip);
        if (seen.width() >= std::min(kGripWidth, last.width()) && seen.height() >= kGripHeight / 2)
            return last;
    }
    return std::nullopt;
}

void restoreWindowPlace(QWidget* window, const std::string& panelName) {
    PanelPlace p;
    if (!preferences().panelPlace(panelName, &p)) return;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->availableGeometry();
    // Only the position is restored; the stored width serves the strip test.
    if (auto place = placeOnScreens(QRect(p.x, p.y, p.width, p.height), screens))
        window->move(place->topLeft());
}

void keepWindowPlace(const QWidget* window, const std::string& panelName) {
    const QRect frame = window->frameGeometry();
    // The position includes the window frame because move() expects that, while the size is that
    // of the content without the frame.
    preferences().setPanelPlace(panelName,
                                {frame.x(), frame.y(), window->width(), window->height()});
}

// A filter list "*.NST;*.txt" without a default pattern gives "nst".
std::string fileKind(const FileSelectRequest& request) {
    std::string pattern = request.defaultPattern;
    if (pattern.empty()) pattern = request.filterList.substr(0, request.filterList.find(';'));
    if (pattern.empty() && request.proposedName.find('.') != std::string::npos)
        pattern = request.proposedName;
    const size_t dot = pattern.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string kind =
        QString::fromStdString(pattern.substr(dot + 1)).trimmed().toLower().toStdString();
    // A wildcard extension, as in "*.*", names no kind and gives an empty string.
    return kind.find_first_of("*?/ ") == std::string::npos ? kind : std::string();
}

QString dialogFolder(const FileSelectRequest& request) {
    if (!request.startFolder.empty()) return QString::fromStdString(request.startFolder);
    const QString last = QString::fromStdString(preferences().lastFolder(fileKind(request)));
    // The remembered folder may have been deleted since, so it is checked; the request's own
    // folder is returned unchecked.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::currentPath();
}

void offerRecentFiles(QFileDialog& dialog, const FileSelectRequest& request) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) return;
    QStringList files;
    for (const std::string& f : preferences().recentFiles(fileKind(request)))
        if (QFileInfo::exists(QString::fromStdString(f))) files << QString::fromStdString(f);
    if (files.isEmpty()) return;
    auto* recent = new QComboBox(&dialog);
    recent->setObjectName("recentFiles");
    recent->addItems(files);
    // Adding items selects the first one; clearing that lets the placeholder show.
    recent->setCurrentIndex(-1);
    recent->setPlaceholderText(QString::fromUtf8(tr("(wybierz)")));
    QObject::connect(recent, &QComboBox::textActivated, &dialog, [&dialog](const QString& path) {
        dialog.setDirectory(QFileInfo(path).absolutePath());
        dialog.selectFile(path);
    });
    // Read before anything is added, so that label and list share one new row.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromUtf8(tr("Ostatnie pliki:")), &dialog), row, 0);
    grid->addWidget(recent, row, 1, 1, grid->columnCount() - 1);
}

void noteChosenFile(const FileSelectRequest& request, const std::string& path) {
    preferences().noteFile(fileKind(request), path);
}

void proposePrintFolder(QPrintDialog& dialog, const QString& name) {
    const QString folder = QString::fromStdString(preferences().lastFolder(kPrintoutFiles));
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    if (dialog.printer() != nullptr && !dialog.printer()->outputFileName().isEmpty()) return;
    // The field the dialog fills with the current or the home folder; setting the
    // printer's file instead would turn the printer into a PDF file.
    auto* field = dialog.findChild<QLineEdit*>("filename");
    // The field is found by Qt's internal object name; without it the dialog stays as it was.
    if (field == nullptr) return;
    QString file = QFileInfo(field->text()).fileName();
    if (file.isEmpty()) file = name;
    field->setText(QDir(folder).filePath(file));
}

void notePrintFile(const QString& path) {
    if (!path.isEmpty())
        preferences().noteFile(kPrintoutFiles, QFileInfo(path).absoluteFilePath().toStdString());
}

}  // namespace wirak
