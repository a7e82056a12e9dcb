// SPDX-License-Identifier: MIT
#include "tools/common/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#endif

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

} // namespace tevrin
