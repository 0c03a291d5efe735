#pragma once
// The few POSIX calls the tests use for their fixtures (a fresh folder, an
// environment variable) that the Windows C run-time names otherwise. The
// Windows build of the tests includes this first (tests/CMakeLists.txt).

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

inline char* mkdtemp(char* pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[1024];
        std::strncpy(name, pattern, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        if (_mktemp_s(name, std::strlen(name) + 1) != 0) return nullptr;
        if (_mkdir(name) == 0) {
            std::strcpy(pattern, name);
            return pattern;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif
