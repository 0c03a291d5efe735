// Compiled, never linked, by the tests of tests/link/CMakeLists.txt: a caller
// that drops the result of an open or an append must not build. Without a
// macro the file uses both results and compiles cleanly.
#include "link/INIT.h"
#include "link/RS_Radio.h"

namespace {

[[maybe_unused]] bool caller() {
    const uint8_t bank = 1;
#if defined(DROP_OPEN_RESULT)
    wirak::OpenCommPort(1);
#elif defined(DROP_APPEND_RESULT)
    wirak::AppendToRequest(&bank, 1);
#endif
    return wirak::OpenCommPort(1) && wirak::AppendToRequest(&bank, 1);
}

}  // namespace
