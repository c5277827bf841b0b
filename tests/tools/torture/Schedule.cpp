/*
 * Turns a seed into a list of weighted random steps, runs such a list against a fresh library in a
 * temporary folder, and shrinks a failing list. Each step carries its own pick, which seeds that
 * step's choices alone, so what a step chooses does not depend on the steps before it. runStep
 * sends each action name to a writer's save, a fault within a save, or another program.
 * runSchedule checks the invariants after the start, after each step and after a final heal, and
 * stops at the first violation.
 */
#include "Schedule.h"

#include "Actors.h"

#include <algorithm>
#include <map>

#include <unistd.h>

namespace velto::torture {

namespace fs = std::filesystem;

namespace {

/// An action with how often it is chosen, relative to the others.
struct Weighted {
    std::string name;
    int weight;
};

// Velto writers save most often, as users type most often; another program acts about as often in all; every
// kind of fault comes in every few steps.
const std::vector<Weighted> &weightedActions() {
    // With every action enabled the weights sum to 76, so an append comes in about 8 steps of 76.
    // scheduleOf walks its roll through this order, so reordering changes the steps a seed makes.
    static const std::vector<Weighted> actions = {
        {"append", 8},
        {"edit", 5},
        {"create", 3},
        {"delete", 3},
        {"archive", 2},
        {"restore", 2},
        {"empty", 1},
        {"resolve", 2},
        {"recover", 1},
        {"copy", 1},
        {"two-writers", 4},
        {"other-append", 5},
        {"other-rewrite", 2},
        {"editor-open", 2},
        {"editor-save-back", 2},
        {"hold-open", 2},
        {"write-held", 2},
        {"latin1", 1},
        {"utf8", 1},
        {"chmod", 3},
        {"odd-entry", 3},
        {"move-folder-out", 1},
        {"other-create", 2},
        {"damage-metadata", 1},
        {"kill", 4},
        {"fail", 3},
        {"exchange", 3},
        {"paused-for-other", 3},
        {"stopped-for-other", 4},
    };
    return actions;
}

WriterEdit writerEditOf(const std::string &name) {
    static const std::map<std::string, WriterEdit> edits = {
        {"append", WriterEdit::append}, {"edit", WriterEdit::edit},       {"create", WriterEdit::create},
        {"delete", WriterEdit::remove}, {"archive", WriterEdit::archive}, {"restore", WriterEdit::restore},
        {"empty", WriterEdit::empty},   {"resolve", WriterEdit::resolve},
    };
    // Only the last branch of runStep reaches this, with one of the eight plain writer edits; a
    // name missing here throws std::out_of_range.
    return edits.at(name);
}

const std::map<std::string, OtherAction> &otherActions() {
    static const std::map<std::string, OtherAction> actions = {
        {"other-append", OtherAction::append},
        {"other-rewrite", OtherAction::rewrite},
        {"editor-open", OtherAction::openInEditor},
        {"editor-save-back", OtherAction::saveBack},
        {"hold-open", OtherAction::holdOpen},
        {"write-held", OtherAction::writeHeld},
        {"latin1", OtherAction::toLatin1},
        {"utf8", OtherAction::backToUtf8},
        {"chmod", OtherAction::changeMode},
        {"odd-entry", OtherAction::oddEntry},
        {"move-folder-out", OtherAction::moveFolderOut},
        {"other-create", OtherAction::createFile},
        {"damage-metadata", OtherAction::damageMetadata},
    };
    return actions;
}

/// The edit a fault or a pause interrupts: mostly saves that change existing page files.
WriterEdit interruptedEdit(Choices &choices) {
    // Of the nine entries, three are append and two are edit, so these two come up most.
    static const std::vector<WriterEdit> edits = {WriterEdit::append, WriterEdit::append, WriterEdit::append,
                                                  WriterEdit::edit,   WriterEdit::edit,   WriterEdit::remove,
                                                  WriterEdit::create, WriterEdit::empty,  WriterEdit::archive};
    return choices.among(edits);
}

void runStep(Trial &trial, const Step &step) {
    // Every choice of the step is drawn from its own pick, so replaying or shrinking keeps what
    // the step chooses.
    Choices choices(step.pick);
    const auto &name = step.action;
    static const std::map<std::string, WriterTiming> timings = {
        {"two-writers", WriterTiming::pausedForWriter},
        {"kill", WriterTiming::killedAtCall},
        {"fail", WriterTiming::failingCall},
        {"exchange", WriterTiming::atExchange},
        {"paused-for-other", WriterTiming::pausedForOther},
        {"stopped-for-other", WriterTiming::stoppedForOther},
    };
    // Names are tried in order: recover and copy, then the timed saves, then another program's
    // actions, and last the plain edits. A timed save draws its edit from the same choices before
    // the save draws its own.
    if (name == "recover") {
        writerRecovers(trial);
    } else if (name == "copy") {
        writerCopies(trial);
    } else if (auto timing = timings.find(name); timing != timings.end()) {
        writerSaves(trial, choices, interruptedEdit(choices), timing->second);
    } else if (auto other = otherActions().find(name); other != otherActions().end()) {
        trial.note("  another program: " + name);
        otherProgramActs(trial, choices, other->second);
        trial.noteOutsideChangedByTest();
    } else {
        writerSaves(trial, choices, writerEditOf(name), WriterTiming::plain);
    }
}

/// The pages the last load listed, but an empty page without a file (the current page a load makes anew), which holds
/// nobody's words.
std::vector<LoadedPage> pagesHolding(const Trial &trial) {
    std::vector<LoadedPage> pages;
    for (const auto &page : trial.pages()) {
        // A load's new current page has empty text and a path missing from pagesSeen, so it is
        // left out, while an empty page that had a file when last seen is kept.
        if (!page.text.empty() || trial.pagesSeen.contains(page.relativeFilePath)) {
            pages.push_back(page);
        }
    }
    return pages;
}

Folders foldersBeneath(const fs::path &root) {
    return {root, root / "Pages", root / "Outside", root / "Held", root / "Copies", root / "scratch"};
}

} // namespace

const std::vector<std::string> &actionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto &action : weightedActions()) {
            result.push_back(action.name);
        }
        return result;
    }();
    return names;
}

std::vector<Step> scheduleOf(std::uint64_t seed, std::size_t length, const std::set<std::string> &enabled) {
    std::vector<Weighted> actions;
    int total = 0;
    for (const auto &action : weightedActions()) {
        if (enabled.contains(action.name)) {
            actions.push_back(action);
            total += action.weight;
        }
    }
    std::vector<Step> steps;
    if (total == 0) {
        return steps;
    }
    Choices choices(seed);
    for (std::size_t index = 0; index < length; ++index) {
        // The roll walks the enabled actions, subtracting weights: with only append (8) and kill
        // (4) enabled, a roll of 0 to 7 gives append and 8 to 11 gives kill. Each pick is drawn
        // right after its roll, so other enabled actions also change the picks.
        auto roll = static_cast<int>(choices.below(static_cast<std::uint64_t>(total)));
        for (const auto &action : actions) {
            if (roll < action.weight) {
                steps.push_back({action.name, choices.below(UINT64_MAX)});
                break;
            }
            roll -= action.weight;
        }
    }
    return steps;
}

Outcome runSchedule(const std::vector<Step> &steps, const RunSettings &settings, Figures &figures) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    std::string pattern = (settings.temporaryFolder / "velto-torture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + settings.temporaryFolder.string());
    }
    // The shim and the checks compare paths: the folder's own path, without links, is the one the library sees.
    Trial trial(foldersBeneath(fs::canonical(pattern)), settings.tools, figures);
    ++figures.schedules;
    Outcome outcome;
    outcome.folder = trial.folders.root;

    // The first check comes before any step, so a library broken at its start shows as failedStep
    // 0.
    startLibrary(trial);
    outcome.violation = checkAfterStep(trial);
    for (std::size_t index = 0; index < steps.size() && !outcome.violation; ++index) {
        trial.step = {};
        trial.note("step " + std::to_string(index + 1) + ": " + steps[index].action + " #" +
                   std::to_string(steps[index].pick));
        runStep(trial, steps[index]);
        ++figures.steps;
        outcome.violation = checkAfterStep(trial);
        // Set after each check, so when the loop stops on a violation it names the step just run.
        outcome.failedStep = index + 1;
    }
    if (!outcome.violation) {
        // The pages holding words are taken before the heal, so checkAfterHeal can compare the
        // healed library with them.
        auto before = pagesHolding(trial);
        trial.step = {};
        heal(trial);
        outcome.violation = checkAfterHeal(trial, before);
        outcome.failedStep = steps.size() + 1;
    }
    for (auto &open : trial.ledger.openForWriting) {
        ::close(open.descriptor);
    }
    if (outcome.violation) {
        ++figures.violations;
    }
    outcome.log = trial.log;
    if (!settings.keepFolders) {
        // A folder made unreadable or a link in it must not stop the clean-up, nor lead it outside.
        std::error_code error;
        // The iterator enters a folder only when it moves past that folder's entry, so the owner
        // rights added here let it go into an unreadable folder. symlink_status keeps a link from
        // being treated as a folder, and errors land in error instead of throwing.
        for (const auto &entry : fs::recursive_directory_iterator(
                 trial.folders.root, fs::directory_options::skip_permission_denied, error)) {
            if (entry.symlink_status(error).type() == fs::file_type::directory) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        fs::remove_all(trial.folders.root, error);
        outcome.folder.clear();
    }
    return outcome;
}

std::vector<Step> shrink(const std::vector<Step> &steps, int invariant, const CandidateRun &fails,
                         std::chrono::steady_clock::time_point deadline) {
    std::vector<Step> smallest = steps;
    // Only a failure of the same invariant counts; passing, or failing another invariant, means
    // the removed steps were needed.
    auto stillFails = [&](const std::vector<Step> &candidate) {
        auto violation = fails(candidate);
        return violation && violation->invariant == invariant;
    };
    // Chunks of steps are taken out, halving the chunk while nothing can go, until single steps are tried.
    std::size_t chunk = std::max<std::size_t>(1, smallest.size() / 2);
    while (std::chrono::steady_clock::now() < deadline) {
        bool removedAny = false;
        for (std::size_t start = 0; start < smallest.size() && std::chrono::steady_clock::now() < deadline;) {
            std::vector<Step> candidate = smallest;
            candidate.erase(candidate.begin() + static_cast<long>(start),
                            candidate.begin() + static_cast<long>(std::min(start + chunk, candidate.size())));
            // After a removal, start stays where it is, because the next chunk has moved into that
            // place.
            if (stillFails(candidate)) {
                smallest = candidate;
                removedAny = true;
            } else {
                start += chunk;
            }
        }
        // The search ends after a pass of single steps removes nothing, or at the deadline; a pass
        // that removed something is repeated with the same chunk. An empty list ends at once.
        if (chunk == 1 && !removedAny) {
            break;
        }
        if (!removedAny) {
            chunk = std::max<std::size_t>(1, chunk / 2);
        }
    }
    return smallest;
}

} // namespace velto::torture
