// SPDX-License-Identifier: MIT
#include "tests/support/run_tevrin.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool_command.h"

namespace tevrin::testing {
namespace {

// Reads a whole file as bytes into a string. A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// In the child, between fork and exec: only plain system calls.
[[noreturn]] void becomeTevrin(char* const argv[], const char* folder, const char* outFile, const char* errFile,
    Output output, int pipeEnd)
{
    // Each failed step exits with its own code, 120 to 123. After fork the child cannot throw or
    // report back any other way, so the parent sees the code as the status.
    if (chdir(folder) != 0)
        _exit(120);
    const int err = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) < 0)
        _exit(121);
    close(err);
    // Closed leaves descriptor 1 unopened, so every write to standard output fails.
    if (output == Output::Closed) {
        close(1);
    } else if (output == Output::GoneReader) {
        // GoneReader makes the pipe's write end standard output. The parent reads at most ten
        // bytes and then closes its end, so later writes meet a pipe with no reader.
        if (dup2(pipeEnd, 1) < 0)
            _exit(122);
        close(pipeEnd);
    } else {
        // Full writes to /dev/full, where every write fails for lack of space. Discarded writes to
        // /dev/null. Any other mode writes to outFile.
        const int out = output == Output::Full ? open("/dev/full", O_WRONLY)
            : output == Output::Discarded      ? open("/dev/null", O_WRONLY)
                                               : open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0)
            _exit(122);
        close(out);
    }
    // execvp searches PATH when argv[0] has no slash. It returns only on failure, which exits with
    // 123.
    execvp(argv[0], argv);
    _exit(123);
}

} // namespace

RunResult runTevrin(const std::vector<std::string>& args, const std::filesystem::path& folder, Output output,
    Program program)
{
    // Both files sit beside the folder, not inside it, so they are not among the files the tool
    // sees there: a folder /tmp/a/run gets /tmp/a/run.stdout.
    const std::filesystem::path outFile = folder.parent_path() / (folder.filename().string() + ".stdout");
    const std::filesystem::path errFile = folder.parent_path() / (folder.filename().string() + ".stderr");

    // The command's last word names the program. TevrinVet replaces it with kVetPath before the
    // arguments are appended.
    std::vector<std::string> words(std::begin(kToolCommand), std::end(kToolCommand));
    if (program == Program::TevrinVet)
        words.back() = kVetPath;
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings in words, so words must not change until exec has run.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC closes both pipe ends in the child at exec. Only the copy that dup2 places on
    // descriptor 1 survives, because dup2 clears the flag.
    if (output == Output::GoneReader && pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Flushing first keeps output the test has buffered from sitting in the child's copy of the
    // buffers.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        becomeTevrin(argv.data(), folder.c_str(), outFile.c_str(), errFile.c_str(), output, pipeEnds[1]);

    RunResult result;
    if (output == Output::GoneReader) {
        // Closing the parent's write end lets read see end of file once the child's output closes.
        close(pipeEnds[1]);
        char head[10];
        std::size_t got = 0;
        // Stops after ten bytes, or earlier on end of file or an error.
        while (got < sizeof head) {
            const ssize_t n = read(pipeEnds[0], head + got, sizeof head - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        result.out.assign(head, got);
        close(pipeEnds[0]);
    }

    int how = 0;
    rusage usage{};
    // wait4 also returns resource usage. On Linux, ru_maxrss is the peak resident size in KiB.
    if (wait4(child, &how, 0, &usage) != child)
        throw std::runtime_error("wait4 failed");
    result.maxResidentKiB = usage.ru_maxrss;
    // A death by signal maps to 128 plus the signal number, as shells report it: SIGPIPE, 13,
    // gives 141.
    result.status = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
    // Only Captured writes outFile. GoneReader has already stored the bytes it read.
    if (output == Output::Captured)
        result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
}

} // namespace tevrin::testing
