#include "program_info.h"

#include <cstdlib>
#include <string>

#include "contract/feature.h"
#include "platform/port_directory.h"
#include "platform/preferences.h"
#include "platform/support_log.h"
#include "platform/xdg_dirs.h"
#include "shell/Wrakl_v01.h"
#include "shell/features.h"
#include "wirak_version.h"

namespace wirak {

void printVersion(std::FILE* to, const char* program) {
    std::fprintf(to, "%s %s\n%s\n", program, WIRAK_VERSION_STRING, WIRAK_LICENCE_NOTICE);
}

namespace {

// The features' own options: the usage's words, the usage lines of their tasks
// and their lines of help.
void featureOptions(std::string* words, std::string* tasks, std::string* lines) {
    for (const FeatureModule* feature : programFeatures()) {
        std::string task, taskWords;
        for (const CommandLineOption& option : feature->commandLineOptions) {
            const std::string word = std::string(option.name) + " " + option.value;
            if (option.asksForTask)
                task = word;
            else if (option.ofTask)
                taskWords += " [" + word + "]";
            else
                *words += " [" + word + "]";
            char line[512];
            std::snprintf(line, sizeof line, "  %-20s %s\n", word.c_str(), option.help);
            *lines += line;
        }
        if (!task.empty()) *tasks += "       wirak " + task + " [--port N]" + taskWords + "\n";
    }
}

}  // namespace

void printHelp(std::FILE* to) {
    std::string words, tasks, lines;
    featureOptions(&words, &tasks, &lines);
    std::fprintf(
        to,
        "wirak: the service program of the Wirak pole-mounted protection units.\n"
        "\n"
        "Usage: wirak [--port N|rfc2217://HOST:PORT] [--unit M]%s\n"
        "       wirak --headless [--port N|rfc2217://HOST:PORT] [--unit M]%s\n"
        "%s"
        "       wirak --list-controls | --version | --help\n"
        "\n"
        "Options:\n"
        "  --port N             the port number (1-999) the port control shows at start;\n"
        "                       without it, the port of the last run\n"
        "  --port rfc2217://HOST:PORT\n"
        "                       a network serial port (RFC 2217), given the first free\n"
        "                       port number from 100 up\n"
        "  --unit M             the unit number (0-255) at start; without it, the last\n"
        "                       run's unit\n"
        "  --headless           no windows: operator actions from standard input, what\n"
        "                       the operator would see on standard output\n"
        "  --list-controls      every panel and control by its stable name, then exit\n"
        "%s"
        "  --version            the program's name, version and licence, then exit\n"
        "  -h, --help           this text, then exit\n"
        "  Qt's own options (-platform NAME, -style NAME ...) are passed to Qt.\n"
        "\n"
        "Environment:\n"
        "  WIRAK_PORT_DIR       the port directory (its entries comN lead port N to a\n"
        "                       device or an rfc2217:// address); it wins over the rest\n"
        "  XDG_CONFIG_HOME      the port directory <dir>/wirak/ports (else\n"
        "                       ~/.config/wirak/ports) and the preferences\n"
        "  XDG_STATE_HOME       the support log's folder <dir>/wirak (else\n"
        "                       ~/.local/state/wirak)\n"
        "  XDG_RUNTIME_DIR, XDG_CACHE_HOME\n"
        "                       scratch files (a printout's panel image) in <dir>/wirak\n"
        "  WIRAK_BY_ID_DIR      the stable names of the serial devices (else\n"
        "                       /dev/serial/by-id), for the ports panel\n"
        "  QT_QPA_PLATFORM      offscreen on a machine without a display\n"
        "\n"
        "Files (on this machine):\n"
        "  %s/comN\n"
        "                       port directory entries, read (and written from the\n"
        "                       ports panel)\n"
        "  %s\n"
        "                       preferences, read and written (read only when headless)\n"
        "  %s/wirak.log\n"
        "                       the support log, written (five files of 1 MiB)\n"
        "  the files the operator saves and loads, and the files of the options above\n"
        "\n"
        "Exit status:\n"
        "  0    the program ended normally (\"Koniec\", SIGTERM, SIGINT, the end of input)\n"
        "  1    a task did not end whole (--backup: a unit failed, or none was found)\n"
        "  2    the command line was not understood, or an option's file cannot be opened\n"
        "  255  the program could not start (a panel could not be built)\n",
        words.c_str(), words.c_str(), tasks.c_str(), lines.c_str(), portDirectory().c_str(),
        preferencesFilePath().c_str(), supportLogDirectory().c_str());
}

int informativeOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") {
            printVersion(stdout, "wirak");
            return 0;
        }
        if (a == "--help" || a == "-h") {
            printHelp(stdout);
            return 0;
        }
    }
    return -1;
}

namespace {

void noteEnd() {
    supportNote("end");
    supportLog().close();
}

}  // namespace

void startSession(int argc, char** argv, bool headless, StartOptions* start) {
    if (supportLog().open(supportLogDirectory())) {
        std::string command;
        for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
        supportNote("start: wirak " WIRAK_VERSION_STRING ", command line:" + command);
        std::atexit(noteEnd);
    }
    Preferences& prefs = preferences();
    prefs.load(preferencesFilePath(), headless);
    bool port = false;
    bool unit = false;
    for (int i = 1; i < argc; ++i) {
        port = port || std::string(argv[i]) == "--port";
        unit = unit || std::string(argv[i]) == "--unit";
    }
    // A remembered value out of range (a hand-edited file) is not taken.
    const int lastPort = prefs.number(kPrefPort, 0);
    const int lastUnit = prefs.number(kPrefUnit, -1);
    if (!port && lastPort >= 1 && lastPort <= 999) start->port = lastPort;
    if (!unit && lastUnit >= 0 && lastUnit <= 255) start->unit = lastUnit;
}

}  // namespace wirak
