// wirak: the service program, above the shell and both frontends: its command
// line, then the shell's start-up under the Qt or the headless frontend.
//   wirak [--port N] [--unit M]      the Qt desktop program; the port and unit
//                                    controls show N and M at start-up
//   --port rfc2217://HOST:PORT       a network serial port, given the first free
//                                    port number from 100 up
//   wirak --headless [--port N] [--unit M]
//                                    operator actions from standard input, what the
//                                    operator would see on standard output
//   wirak --list-controls            every panel and control by its stable name
//   and the options the features declare (CommandLineOption): --trace FILE, the
//   link trace appended to FILE for the whole run
//   --lang pl|en                     the operator's language (else the locale's)
//   --no-write-question              a write goes out without the question before
//                                    it (never a firmware update, a new unit number
//                                    or a register clear)

#ifdef WIRAK_WITH_QT
#include <QApplication>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "contract/write_question.h"
#include "link/rfc2217.h"
#include "platform/exit_signals.h"
#include "platform/i18n.h"
#include "platform/port_directory.h"
#include "platform/preferences.h"
#include "program_info.h"
#ifdef WIRAK_WITH_QT
#include "qt/qt_frontend.h"
#endif
#include "runtime/headless_driver.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "shell/features.h"

using namespace wirak;

namespace {

struct CommandLine {
    StartOptions start;
    bool headless = false;
    bool listControls = false;
    bool help = false;
    bool noWriteQuestion = false;
    // The features' own options as given, each with its last value.
    std::vector<std::pair<const CommandLineOption*, std::string>> featureOptions;
    std::optional<Language> language;
    std::string error;
};

// The option of a feature by its name (--trace), or null.
const CommandLineOption* featureOption(const std::string& name) {
    for (const FeatureModule* feature : programFeatures())
        for (const CommandLineOption& option : feature->commandLineOptions)
            if (name == option.name) return &option;
    return nullptr;
}

void setFeatureOption(CommandLine& cl, const CommandLineOption* option, std::string value) {
    for (auto& [given, last] : cl.featureOptions)
        if (given == option) {
            last = std::move(value);
            return;
        }
    cl.featureOptions.emplace_back(option, std::move(value));
}

bool parseNumber(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

CommandLine parse(int argc, char** argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--headless")
            cl.headless = true;
        else if (a == "--list-controls")
            cl.listControls = true;
        else if (a == "--no-write-question")
            cl.noWriteQuestion = true;
        else if (a == "--help" || a == "-h")
            cl.help = true;
        else if (a == "--port" && hasValue) {
            const std::string port = argv[++i];
            std::string host;
            int tcpPort = 0;
            if (port.rfind("rfc2217://", 0) == 0) {
                // A network port gets a number of its own, which the port control shows.
                if (parseRfc2217Address(port, &host, &tcpPort))
                    cl.start.port = assignNetworkPort(port);
                else
                    cl.error = "--port takes rfc2217://host:port";
            } else if (!parseNumber(port.c_str(), 1, 999, &cl.start.port)) {
                cl.error = "--port takes 1-999 or rfc2217://host:port";
            }
        } else if (const CommandLineOption* option = featureOption(a); option && hasValue) {
            setFeatureOption(cl, option, argv[++i]);
        } else if (a == "--lang" && hasValue) {
            cl.language = languageNamed(argv[++i]);
            if (!cl.language) cl.error = "--lang takes pl or en";
        } else if (a == "--unit" && hasValue) {
            if (!parseNumber(argv[++i], 0, 255, &cl.start.unit)) cl.error = "--unit takes 0-255";
        } else if (a.rfind("--", 0) == 0) {
            // Qt's own options (-platform, -style ...) pass through to QApplication.
            cl.error = "unknown option " + a;
        }
    }
    return cl;
}

// The usage, the features' options in it.
void usage(std::FILE* to) {
    std::string options, help;
    for (const FeatureModule* feature : programFeatures())
        for (const CommandLineOption& option : feature->commandLineOptions) {
            const std::string word = std::string(option.name) + " " + option.value;
            options += " [" + word + "]";
            help += "  " + word + "   " + option.help + "\n";
        }
    std::fprintf(to,
                 "usage: wirak [--port N|rfc2217://HOST:PORT] [--unit M]%s [--lang pl|en]"
                 " [--no-write-question]\n"
                 "       wirak --headless [--port N] [--unit M]%s [--lang pl|en]"
                 " [--no-write-question]   (actions on standard input)\n"
                 "       wirak --list-controls\n"
                 "%s"
                 "  --no-write-question   a write to the unit goes out without the question\n"
                 "                 before it (a firmware update, a new unit number and a\n"
                 "                 register clear are asked all the same)\n"
                 "  --lang pl|en   the language of the program's texts; without it the\n"
                 "                 locale's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), else Polish\n",
                 options.c_str(), options.c_str(), help.c_str());
}

// Hands each feature the value of its option; false once one refuses it.
bool applyFeatureOptions(const CommandLine& cl) {
    for (const auto& [option, value] : cl.featureOptions) {
        if (value.empty()) continue;  // an empty value is as none given
        std::string error;
        if (!option->apply(value, &error)) {
            std::fprintf(stderr, "wirak: %s %s: %s\n", option->name, value.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = informativeOption(argc, argv); status >= 0) return status;
    CommandLine cl = parse(argc, argv);
    if (cl.error.empty() && !cl.listControls) startSession(argc, argv, cl.headless, &cl.start);
    if (cl.help) {
        usage(stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "wirak: %s\n", cl.error.c_str());
        usage(stderr);
        return 2;
    }
    // The language before any panel is made: their texts are shown in it. One
    // given on the command line wins and is remembered (the headless program
    // keeps it to itself); without one the remembered language, else the locale's.
    std::optional<Language> language = cl.language;
    if (language)
        preferences().setLanguage(languageCode(*language));
    else
        language = languageNamed(preferences().language());
    setLanguage(language ? *language : languageFromEnvironment());
    if (cl.listControls) {
        registerProgramPanels(cl.start);
        listControls(std::cout);
        return 0;
    }
    if (!applyFeatureOptions(cl)) return 2;
    setWriteQuestionOff(cl.noWriteQuestion);
    // SIGTERM and SIGINT end the program through its orderly exit, as "Koniec"
    // does. Watched before any thread starts, so that no other thread takes them.
    if (cl.headless) {
        // Headless, the signal ends the input too: the driver may be waiting for a line.
        StoppableInput input(STDIN_FILENO);
        std::istream lines(&input);
        ExitSignalWatcher exitSignals([&](int) {
            runtime().requestExit();
            input.stop();
        });
        return runHeadless(lines, std::cout, [&] { return Wrakl_v01_main(cl.start); });
    }
#ifdef WIRAK_WITH_QT
    ExitSignalWatcher exitSignals([](int) { runtime().requestExit(); });
    return runQt(argc, argv, [&] { return Wrakl_v01_main(cl.start); });
#else
    std::fprintf(stderr, "wirak: built without the desktop frontend; run it with --headless\n");
    return 2;
#endif
}
