#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// One program the torture test starts: the library driver as a Velto writer. Its standard input is given whole, its
// output and errors go to files in a scratch folder, so that the test can read what it said while it waits, and it
// can be stopped (SIGSTOP) by the test or by itself, continued and killed.
namespace velto::torture {

class Process {
public:
    /// Starts the program with this process's environment plus `environment`; throws when it cannot start.
    Process(const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment,
            const std::string &input, const std::string &scratchStem);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    enum class State { running, stopped, exited };
    /// Waits until the program stops or ends, at most `timeout`; answers what it is then.
    State waitUntilStoppedOrEnded(std::chrono::milliseconds timeout);
    /// Waits until its error output holds `text` (or it stops or ends), at most `timeout`; answers whether it does.
    bool waitForErrorText(const std::string &text, std::chrono::milliseconds timeout);
    void signal(int number);
    void resume();

    /// The exit status once ended: 128 + the signal for a killed program.
    std::optional<int> exitStatus() const { return exitStatus_; }
    bool wasKilled() const { return killedBy_ != 0; }
    std::string output() const;
    std::string errorOutput() const;

private:
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    int killedBy_ = 0;
    std::string outputPath_;
    std::string errorPath_;

    State poll();
};

/// Runs the program to its end (killed after `timeout`); the ended process.
struct FinishedRun {
    int exitStatus = -1;
    bool killed = false;
    bool timedOut = false;
    std::string output;
    std::string errorOutput;
};
FinishedRun runToEnd(const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment,
                     const std::string &input, const std::string &scratchStem, std::chrono::milliseconds timeout);

} // namespace velto::torture
