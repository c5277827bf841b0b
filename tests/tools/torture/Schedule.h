#pragma once

#include "Invariants.h"
#include "Trial.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The schedule of a torture run: from a seed, a list of steps, each an action of one actor with a number of its own
// that makes every choice the step takes (which page, which line, at which call a save is killed). A schedule runs
// against a fresh library in a folder of its own, the invariants are checked after each step and after a final
// heal, and a failing schedule is shrunk to the fewest steps that still fail the same invariant.
namespace velto::torture {

struct Step {
    std::string action; // one of actionNames()
    std::uint64_t pick = 0;
    bool operator==(const Step &) const = default;
};

/// Every action a step can take, by name: "append", "edit", …, "other-append", …, "kill", "fail", ….
const std::vector<std::string> &actionNames();

/// The steps of the schedule of this seed, chosen among the enabled actions: the same seed and actions give the
/// same steps.
std::vector<Step> scheduleOf(std::uint64_t seed, std::size_t length, const std::set<std::string> &enabled);

struct RunSettings {
    Tools tools;
    std::filesystem::path temporaryFolder;
    bool keepFolders = false;
};

struct Outcome {
    std::optional<Violation> violation;
    std::size_t failedStep = 0; // the step after which it was found, from 1; the number of steps + 1 for the heal
    std::vector<std::string> log;
    std::filesystem::path folder; // kept only when asked or failing with keepFolders
};

/// Runs the steps against a fresh library; stops at the first violation.
Outcome runSchedule(const std::vector<Step> &steps, const RunSettings &settings, Figures &figures);

/// The fewest steps, kept in their order, that still fail the invariant the run failed, tried until the deadline.
/// `fails` runs a candidate (by default runSchedule); it is given so that the shrinking can be tested on its own.
using CandidateRun = std::function<std::optional<Violation>(const std::vector<Step> &)>;
std::vector<Step> shrink(const std::vector<Step> &steps, int invariant, const CandidateRun &fails,
                         std::chrono::steady_clock::time_point deadline);

} // namespace velto::torture
