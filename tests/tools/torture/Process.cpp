/*
 * Starts one program with its standard input read from a file and its output and errors sent to
 * two files named after a scratch stem, and then watches it with non-blocking waits. The
 * constructor writes the input file, builds the argument and environment arrays, and forks. poll
 * reaps the child and records its exit status once, so later calls answer from that record. The
 * waiting methods loop over poll with sleeps. runToEnd adds a kill on time-out and reads both
 * files after the program has ended.
 */
#include "Process.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velto::torture {

namespace {

// A file that cannot be opened, such as an output file the child has not made yet, reads as an
// empty string.
std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Inherited entries whose name is overridden are dropped, and the additions are then appended in
// key order, so each added name appears once with its new value.
std::vector<std::string> environmentWith(const std::map<std::string, std::string> &additions) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        auto name = text.substr(0, text.find('='));
        if (!additions.contains(name)) {
            entries.push_back(text);
        }
    }
    for (const auto &[name, value] : additions) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The pointers point into the buffers of texts, so texts must stay alive and unchanged until
// execve; the trailing null ends the array as execve requires.
std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> result;
    for (auto &text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

Process::Process(const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment,
                 const std::string &input, const std::string &scratchStem)
    : outputPath_(scratchStem + ".out")
    , errorPath_(scratchStem + ".err") {
    const std::string inputPath = scratchStem + ".in";
    std::ofstream(inputPath, std::ios::binary | std::ios::trunc) << input;
    // Everything the child needs is made before the fork, so that the child only opens files and starts.
    auto argumentTexts = arguments;
    auto argumentPointers = pointers(argumentTexts);
    auto environmentTexts = environmentWith(environment);
    auto environmentPointers = pointers(environmentTexts);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    if (pid_ == 0) {
        // In the child these files replace descriptors 0, 1 and 2, and a failure to open or
        // redirect ends it with 126. execve takes the first argument as a path; if that does not
        // start, execvpe searches PATH for it, and 127 means neither started.
        int in = ::open(inputPath.c_str(), O_RDONLY);
        int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        ::execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        ::execvpe(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
}

Process::~Process() {
    // A child that has not been reaped is killed and continued, then waited for, so a program left
    // running or stopped neither outlives the object nor stays a zombie.
    if (!exitStatus_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::kill(pid_, SIGCONT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

Process::State Process::poll() {
    if (exitStatus_) {
        return State::exited;
    }
    int status = 0;
    // WUNTRACED also reports a stop, but only once, so a later poll while the child stays stopped
    // answers running; nothing is recorded for a stop.
    pid_t result = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (result == 0) {
        return State::running;
    }
    if (result < 0) {
        exitStatus_ = 127;
        return State::exited;
    }
    if (WIFSTOPPED(status)) {
        return State::stopped;
    }
    // A child ended by a signal gets 128 plus that signal, as shells report it: SIGKILL, which is
    // 9, gives 137, and wasKilled becomes true.
    if (WIFSIGNALED(status)) {
        killedBy_ = WTERMSIG(status);
        exitStatus_ = 128 + killedBy_;
    } else {
        exitStatus_ = WEXITSTATUS(status);
    }
    return State::exited;
}

Process::State Process::waitUntilStoppedOrEnded(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The pause doubles from 200 microseconds (400, 800 … 12800) and is then capped at 20000, so a
    // quick stop is seen soon and a long wait costs few polls. The deadline is checked only after
    // a poll, so a zero timeout still polls once.
    auto pause = std::chrono::microseconds(200);
    while (true) {
        State state = poll();
        if (state != State::running || std::chrono::steady_clock::now() > deadline) {
            return state;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

bool Process::waitForErrorText(const std::string &text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole error file is read again each millisecond. Once the program stops or ends it is
    // read one last time, since the text may have come just before.
    while (errorOutput().find(text) == std::string::npos) {
        if (poll() != State::running || std::chrono::steady_clock::now() > deadline) {
            return errorOutput().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Process::signal(int number) {
    // Once the child is reaped its number may belong to another process, so no signal is sent
    // then.
    if (!exitStatus_) {
        ::kill(pid_, number);
    }
}

void Process::resume() {
    signal(SIGCONT);
}

std::string Process::output() const {
    return fileText(outputPath_);
}

std::string Process::errorOutput() const {
    return fileText(errorPath_);
}

FinishedRun runToEnd(const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment,
                     const std::string &input, const std::string &scratchStem, std::chrono::milliseconds timeout) {
    Process process(arguments, environment, input, scratchStem);
    FinishedRun run;
    auto state = process.waitUntilStoppedOrEnded(timeout);
    // If the program is still running or stopped at the time-out, it is killed and continued, then
    // given up to ten seconds to be reaped; if it is not reaped, exitStatus stays -1.
    if (state != Process::State::exited) {
        run.timedOut = true;
        process.signal(SIGKILL);
        process.resume();
        process.waitUntilStoppedOrEnded(std::chrono::seconds(10));
    }
    run.exitStatus = process.exitStatus().value_or(-1);
    run.killed = process.wasKilled();
    run.output = process.output();
    run.errorOutput = process.errorOutput();
    return run;
}

} // namespace velto::torture
