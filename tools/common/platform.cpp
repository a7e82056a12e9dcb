// SPDX-License-Identifier: MIT
#include "tools/common/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#endif

#include <cstdio>

namespace tevrin {

void useBinaryOutput()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool ownsConsoleWindow()
{
#ifdef _WIN32
    // A console opened for this program alone lists this one process.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
#else
    return false;
#endif
}

std::FILE* openTemporaryFile()
{
#ifdef _WIN32
    // tmpfile() would put it in the root of the drive, which users may not write to.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"tev", 0, name) == 0)
        return nullptr;
    // D: deleted when closed.
    std::FILE* file = _wfopen(name, L"w+bD");
    if (file == nullptr)
        DeleteFileW(name);
    return file;
#else
    return std::tmpfile();
#endif
}

} // namespace tevrin
