#pragma once
// The text driver of `wirak --headless`: operator actions come in one per line,
// what the operator would see goes out one per line. The language is described
// in the README ("Headless mode").

#include "runtime/headless_frontend.h"

#include <functional>
#include <istream>
#include <ostream>

namespace wirak {

// Runs the program headless: attaches a headless frontend to runtime(), starts the
// user-interface thread with `uiMain` (which loads the panels and runs
// runtime().runUserInterface()), and executes the lines of `in` until its end, a
// "quit" line or the program's own end. Then the program is asked to end
// (Runtime::requestExit: its orderly exit, or the loop quits), waiting popups
// are cancelled and the thread is joined. Returns uiMain's result. `pictures`
// draws the images "Zapisz obraz..." saves; without it they are refused.
int runHeadless(std::istream& in, std::ostream& out, const std::function<int()>& uiMain,
                const GraphImageWriter& pictures = {});

// Executes the lines of `in` against a frontend whose user-interface thread
// runs elsewhere; `ended` tells that the program has ended. Writes to `out`
// through `print`, which serialises lines from several threads. Returns at the
// end of input or at "quit".
void runHeadlessDriver(std::istream& in, HeadlessFrontend& frontend,
                       const std::function<void(const std::string&)>& print,
                       const std::function<bool()>& ended);

// Every registered panel and its controls, one per line, for --list-controls:
//   panel NAME "title"
//   NAME.CONTROL KIND "label"
void listControls(std::ostream& out);

}  // namespace wirak
