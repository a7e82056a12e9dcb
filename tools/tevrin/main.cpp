// SPDX-License-Identifier: MIT
#include "tools/common/platform.h"
#include "tools/tevrin/run.h"

int main(int argc, char* argv[])
{
    tevrin::useBinaryOutput();
    // useBinaryOutput has already been called; run's status, 0 or -1, is returned unchanged.
    return tevrin::run(argc, argv);
}
