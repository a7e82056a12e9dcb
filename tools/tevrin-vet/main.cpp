// SPDX-License-Identifier: MIT
#include <cstdio>

#include "tools/common/platform.h"
#include "tools/tevrin-vet/run.h"

int main(int argc, char* argv[])
{
    tevrin::useBinaryOutput();
    const int status = tevrin::runVet(argc, argv);
    // Started by a double click or a drop, the window would close before anyone read it.
    if (tevrin::ownsConsoleWindow()) {
        std::fputs("\nPress Enter to close this window.", stderr);
        std::getchar();
    }
    return status;
}
