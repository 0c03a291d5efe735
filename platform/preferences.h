#pragma once
// The operator's choices kept between runs, in one INI file
// (<configuration folder>/wirak/wirak.conf): the last port and unit, each
// panel's place on the screen, the last folder and the last ten files of each
// kind of file, whether a write to a unit is asked first, the language.
//
// Nothing here is needed for the program to work: a missing, damaged or
// unwritable file gives the defaults and one line on standard error, and the
// program goes on. Every change is saved at once, in one step (atomic_file.h),
// so a crash loses nothing that was set before it. A read-only copy (the
// headless program) reads the file and never writes it. Any thread.

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace wirak {

// The keys of the [program] section.
inline constexpr const char* kPrefPort = "port";
inline constexpr const char* kPrefUnit = "unit";
inline constexpr const char* kPrefLanguage = "language";
inline constexpr const char* kPrefWriteQuestion = "write_question";

// How many files of each kind are offered again.
inline constexpr size_t kRecentFiles = 10;

// A panel's place on the screen.
struct PanelPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Preferences {
  public:
    // Reads `path`; the defaults when it is missing or damaged (one line on
    // standard error). False then.
    bool load(const std::string& path, bool readOnly);

    const std::string& path() const { return path_; }

    // A value of the [program] section, or the fallback when it is not set or
    // (for a number) not a number.
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    int number(const std::string& key, int fallback) const;
    void setText(const std::string& key, const std::string& value);
    void setNumber(const std::string& key, int value);

    // The language code the operator chose ("pl", "en"), empty when none.
    std::string language() const { return text(kPrefLanguage); }
    void setLanguage(const std::string& code) { setText(kPrefLanguage, code); }

    // Whether a write to a unit is asked first (the default).
    bool writeQuestion() const { return number(kPrefWriteQuestion, 1) != 0; }
    void setWriteQuestion(bool ask) { setNumber(kPrefWriteQuestion, ask ? 1 : 0); }

    // A panel's last place, by the panel's name; false when none was kept.
    bool panelPlace(const std::string& panel, PanelPlace* place) const;
    void setPanelPlace(const std::string& panel, const PanelPlace& place);

    // The last folder of a kind of file ("nastawy", "zdarzenia", ... or its
    // extension), empty when none.
    std::string lastFolder(const std::string& kind) const;
    // The last files of a kind, the latest first, at most kRecentFiles.
    std::vector<std::string> recentFiles(const std::string& kind) const;
    // A file of that kind was saved or loaded: first in its list, its folder the last.
    void noteFile(const std::string& kind, const std::string& path);

  private:
    using Section = std::vector<std::pair<std::string, std::string>>;

    std::string valueLocked(const std::string& section, const std::string& key) const;
    void setLocked(const std::string& section, const std::string& key, const std::string& value);
    void removeSectionLocked(const std::string& section);
    void saveLocked();

    mutable std::mutex mutex_;
    std::string path_;
    bool readOnly_ = true;       // until a file was named: a copy in memory only
    bool reportedSave_ = false;  // the stderr line of a failed save is given once
    std::vector<std::pair<std::string, Section>> sections_;
};

// The program's preferences.
Preferences& preferences();

}  // namespace wirak
