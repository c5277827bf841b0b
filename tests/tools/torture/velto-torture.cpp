// velto-torture: a randomized, seedable torture test of the page library, run against a real folder by real
// processes. From a seed it makes a schedule of steps: Velto writers (the library driver) edit, delete, archive,
// restore, recover and copy; another program appends, rewrites, holds files open, changes permissions, puts odd
// entries at pages' names and damages metadata; saves are killed or made to fail at a counted call. After every
// step, and after a final heal, it checks that no line a writer was told was saved is lost, that the library
// loads, that nothing outside the Pages folder changed, that no copy is more readable than its page, that every
// copy was reported, and that the healed library holds every page (Invariants.h says each in full).
//
//   velto-torture [--seed S | --seeds S,S,… | --seeds-file FILE] [--minutes N] [--steps N]
//                 [--without ACTION,…] [--only ACTION,…] [--replay ACTION#PICK,…]
//                 [--no-shrink] [--shrink-minutes N] [--keep] [--list-actions] [--jobs N]
//                 [--driver PATH] [--shim PATH] [--temporary-folder DIR]
//
// --seed runs that one schedule; --seeds and --seeds-file (one seed a line, "#" starts a comment) run each listed
// schedule; --minutes runs fresh schedules, from --seed on or from a random seed, until the time is up. A failure
// prints its seed, the invariant, the step log, then the schedule shrunk to the fewest steps that still fail it,
// with the command that replays it (--replay). --jobs N plays the schedules in N processes side by side (each
// schedule in a folder of its own, as ever), each process's report printed whole once all have ended. The figures
// are printed at the end. Exit status: 0 when every schedule held, 1 when one failed, 2 for a wrong command line.
//
// Run as root, the writers run under setpriv without root's right to ignore permissions, as the user Velto serves.

#include "Schedule.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velto::torture;

struct Options {
    std::vector<std::uint64_t> seeds;
    bool seedGiven = false;
    double minutes = 0;
    std::size_t steps = 40;
    std::set<std::string> enabled{actionNames().begin(), actionNames().end()};
    std::vector<Step> replay;
    bool shrinking = true;
    double shrinkMinutes = 3;
    std::size_t jobs = 1;
    RunSettings settings;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> commaSeparated(const std::string &text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

std::uint64_t numberArgument(const std::string &text, const std::string &option) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(option + " needs a whole number, not “" + text + "”");
    }
    return value;
}

std::set<std::string> knownActions(const std::string &text, const std::string &option) {
    std::set<std::string> names;
    for (const auto &name : commaSeparated(text)) {
        if (std::find(actionNames().begin(), actionNames().end(), name) == actionNames().end()) {
            throw UsageError(option + ": no action “" + name + "” (--list-actions names them)");
        }
        names.insert(name);
    }
    return names;
}

std::vector<std::uint64_t> seedsInFile(const std::string &path) {
    std::ifstream file(path);
    if (!file) {
        throw UsageError("cannot read the seeds file “" + path + "”");
    }
    std::vector<std::uint64_t> seeds;
    std::string line;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string word;
        if (words >> word) {
            seeds.push_back(numberArgument(word, "a seed"));
        }
    }
    return seeds;
}

std::vector<Step> stepsArgument(const std::string &text) {
    std::vector<Step> steps;
    for (const auto &part : commaSeparated(text)) {
        auto mark = part.find('#');
        if (mark == std::string::npos) {
            throw UsageError("--replay takes ACTION#PICK steps, not “" + part + "”");
        }
        knownActions(part.substr(0, mark), "--replay");
        steps.push_back({part.substr(0, mark), numberArgument(part.substr(mark + 1), "--replay")});
    }
    return steps;
}

std::string besideThisProgram(const std::string &name) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / name).string();
}

Options parse(const std::vector<std::string> &arguments) {
    Options options;
    options.settings.tools.driver = VELTO_TORTURE_DRIVER;
    options.settings.tools.shim = besideThisProgram("libvelto-torture-shim.so");
    options.settings.temporaryFolder = std::filesystem::temp_directory_path();
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto &argument = arguments[index];
        bool hasValue = index + 1 < arguments.size();
        if (argument == "--seed" && hasValue) {
            options.seeds = {numberArgument(arguments[++index], argument)};
            options.seedGiven = true;
        } else if (argument == "--seeds" && hasValue) {
            for (const auto &seed : commaSeparated(arguments[++index])) {
                options.seeds.push_back(numberArgument(seed, argument));
            }
            options.seedGiven = true;
        } else if (argument == "--seeds-file" && hasValue) {
            options.seeds = seedsInFile(arguments[++index]);
            options.seedGiven = true;
        } else if (argument == "--minutes" && hasValue) {
            options.minutes = static_cast<double>(numberArgument(arguments[++index], argument));
        } else if (argument == "--steps" && hasValue) {
            options.steps = numberArgument(arguments[++index], argument);
        } else if (argument == "--without" && hasValue) {
            for (const auto &name : knownActions(arguments[++index], argument)) {
                options.enabled.erase(name);
            }
        } else if (argument == "--only" && hasValue) {
            options.enabled = knownActions(arguments[++index], argument);
        } else if (argument == "--replay" && hasValue) {
            options.replay = stepsArgument(arguments[++index]);
        } else if (argument == "--jobs" && hasValue) {
            options.jobs = std::max<std::uint64_t>(1, numberArgument(arguments[++index], argument));
        } else if (argument == "--no-shrink") {
            options.shrinking = false;
        } else if (argument == "--shrink-minutes" && hasValue) {
            options.shrinkMinutes = static_cast<double>(numberArgument(arguments[++index], argument));
        } else if (argument == "--keep") {
            options.settings.keepFolders = true;
        } else if (argument == "--driver" && hasValue) {
            options.settings.tools.driver = arguments[++index];
        } else if (argument == "--shim" && hasValue) {
            options.settings.tools.shim = arguments[++index];
        } else if (argument == "--temporary-folder" && hasValue) {
            options.settings.temporaryFolder = arguments[++index];
        } else if (argument == "--list-actions") {
            for (const auto &name : actionNames()) {
                std::cout << name << "\n";
            }
            std::exit(0);
        } else {
            throw UsageError("unexpected argument “" + argument + "”; the header of velto-torture.cpp lists them");
        }
    }
    if (options.seeds.empty()) {
        options.seeds = {std::random_device()()};
    }
    options.settings.tools.dropsRootsAccess = ::geteuid() == 0;
    return options;
}

std::string replayArgument(const std::vector<Step> &steps) {
    std::string text;
    for (const auto &step : steps) {
        text += (text.empty() ? "" : ",") + step.action + "#" + std::to_string(step.pick);
    }
    return text;
}

void printLog(const std::vector<std::string> &log) {
    for (const auto &line : log) {
        std::cout << "    " << line << "\n";
    }
}

/// Runs one schedule; on a failure prints the seed, the violation and the log, then the shrunk reproduction.
bool runAndReport(const std::string &name, const std::vector<Step> &steps, const Options &options, Figures &figures) {
    auto outcome = runSchedule(steps, options.settings, figures);
    if (!outcome.violation) {
        std::cout << name << ": held (" << steps.size() << " steps)" << std::endl;
        return true;
    }
    std::cout << name << ": VIOLATION of invariant " << outcome.violation->invariant << " after "
              << (outcome.failedStep > steps.size() ? std::string("the heal")
                                                    : "step " + std::to_string(outcome.failedStep))
              << ": " << outcome.violation->what << "\n  step log:\n";
    printLog(outcome.log);
    if (!outcome.folder.empty()) {
        std::cout << "  folder kept: " << outcome.folder.string() << "\n";
    }
    std::cout << std::flush;
    if (!options.shrinking) {
        return false;
    }
    // Steps after the one that failed play no part.
    std::vector<Step> failing(steps.begin(),
                              steps.begin() + static_cast<long>(std::min(outcome.failedStep, steps.size())));
    RunSettings quiet = options.settings;
    quiet.keepFolders = false;
    Figures shrinkFigures;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(options.shrinkMinutes * 60000));
    auto smallest = shrink(
        failing, outcome.violation->invariant,
        [&](const std::vector<Step> &candidate) { return runSchedule(candidate, quiet, shrinkFigures).violation; },
        deadline);
    auto again = runSchedule(smallest, quiet, shrinkFigures);
    std::cout << "  shrunk to " << smallest.size() << " of " << steps.size() << " steps (" << shrinkFigures.schedules
              << " runs); replay with:\n    velto-torture --replay " << replayArgument(smallest) << "\n";
    if (again.violation) {
        std::cout << "  it fails invariant " << again.violation->invariant << ": " << again.violation->what
                  << "\n  its step log:\n";
        printLog(again.log);
    } else {
        std::cout << "  (this time the shrunk schedule held: the fault depends on timing)\n";
    }
    std::cout << std::flush;
    return false;
}

void printFigures(const Figures &figures) {
    std::cout << "figures: " << figures.schedules << " schedules, " << figures.steps << " steps, " << figures.writerRuns
              << " writer runs, " << figures.otherProgramActions << " actions of another program, " << figures.kills
              << " kills, " << figures.faultsInjected << " faults injected, " << figures.invariantsChecked
              << " invariants checked, " << figures.violations << " violations" << std::endl;
}

/// Plays the listed seeds that fall to this job (every jobs-th from the job's own), then fresh ones until the time
/// is up; whether every schedule held.
bool runSeeds(const Options &options, std::size_t job, Figures &figures) {
    bool allHeld = true;
    auto started = std::chrono::steady_clock::now();
    auto timeIsLeft = [&] {
        return std::chrono::steady_clock::now() - started <
               std::chrono::milliseconds(static_cast<long>(options.minutes * 60000));
    };
    for (std::size_t index = job; index < options.seeds.size(); index += options.jobs) {
        auto seed = options.seeds[index];
        allHeld = runAndReport("seed " + std::to_string(seed), scheduleOf(seed, options.steps, options.enabled),
                               options, figures) &&
                  allHeld;
    }
    std::uint64_t next = options.seeds.back() + 1 + job;
    while (options.minutes > 0 && timeIsLeft()) {
        auto seed = options.seedGiven ? next : std::random_device()();
        next += options.jobs;
        allHeld = runAndReport("seed " + std::to_string(seed), scheduleOf(seed, options.steps, options.enabled),
                               options, figures) &&
                  allHeld;
    }
    return allHeld;
}

/// Each job in a process of its own (the schedules' programs and held files never meet another job's), writing its
/// report to a file and its figures to a pipe; the reports are printed in the jobs' order once all have ended.
bool runJobs(const Options &options, Figures &figures) {
    struct Job {
        pid_t pid = -1;
        int figuresPipe = -1;
        std::string report;
    };
    std::vector<Job> jobs(options.jobs);
    std::cout << std::flush;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        auto &job = jobs[index];
        job.report = (options.settings.temporaryFolder /
                      ("velto-torture-job-" + std::to_string(::getpid()) + "-" + std::to_string(index) + ".log"))
                         .string();
        int channel[2];
        if (::pipe(channel) != 0) {
            throw std::runtime_error("cannot make a pipe for a job");
        }
        job.pid = ::fork();
        if (job.pid < 0) {
            throw std::runtime_error("cannot start a job");
        }
        if (job.pid == 0) {
            ::close(channel[0]);
            if (std::freopen(job.report.c_str(), "w", stdout) == nullptr) {
                ::_exit(1);
            }
            Figures own;
            bool held = runSeeds(options, index, own);
            std::cout << std::flush;
            std::fflush(stdout);
            bool told = ::write(channel[1], &own, sizeof own) == static_cast<ssize_t>(sizeof own);
            ::_exit(held && told ? 0 : 1);
        }
        ::close(channel[1]);
        job.figuresPipe = channel[0];
    }
    bool allHeld = true;
    for (auto &job : jobs) {
        Figures own;
        bool told = ::read(job.figuresPipe, &own, sizeof own) == static_cast<ssize_t>(sizeof own);
        ::close(job.figuresPipe);
        int status = 0;
        ::waitpid(job.pid, &status, 0);
        allHeld = allHeld && told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (told) {
            figures.schedules += own.schedules;
            figures.steps += own.steps;
            figures.writerRuns += own.writerRuns;
            figures.otherProgramActions += own.otherProgramActions;
            figures.kills += own.kills;
            figures.faultsInjected += own.faultsInjected;
            figures.invariantsChecked += own.invariantsChecked;
            figures.violations += own.violations;
        } else {
            std::cout << "a job ended without its figures (status " << status << ")\n";
        }
        std::ifstream report(job.report);
        if (report.peek() != std::ifstream::traits_type::eof()) {
            std::cout << report.rdbuf() << std::flush;
        }
        std::filesystem::remove(job.report);
    }
    return allHeld;
}

int run(const Options &options) {
    Figures figures;
    bool allHeld = true;
    if (!options.replay.empty()) {
        allHeld = runAndReport("replay", options.replay, options, figures);
        printFigures(figures);
        return allHeld ? 0 : 1;
    }
    allHeld = options.jobs > 1 ? runJobs(options, figures) : runSeeds(options, 0, figures);
    printFigures(figures);
    return allHeld ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    try {
        // Files another program makes get the usual permissions, whatever the shell that started the test had.
        ::umask(022);
        return run(parse(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const UsageError &error) {
        std::cerr << "velto-torture: " << error.what() << "\n";
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "velto-torture: " << error.what() << "\n";
        return 1;
    }
}
