// SPDX-License-Identifier: MIT
#include "cli/platform.h"
#include "cli/run.h"

int main(int argc, char* argv[])
{
    tevrin::useBinaryOutput();
    // The value run returns becomes the process's exit status.
    return tevrin::run(argc, argv);
}
