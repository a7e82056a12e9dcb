#include "cli/platform.h"
#include "cli/run.h"

int main(int argc, char* argv[])
{
    tevrin::useBinaryStdout();
    return tevrin::run(argc, argv);
}
