#include "Actors.h"
#include "FileActions.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The Velto writers: each save is one run of the library driver, planned on what the last load found.
namespace velto::torture {

namespace fs = std::filesystem;

namespace {

// ---- Velto writers -------------------------------------------------------------------------------------------

/// One save a writer is about to make, and what it means for the ledger.
struct PlannedSave {
    Json operations = Json::object();
    std::string description;
    std::map<std::string, std::string> addedByPage; // page identifier → the lines it adds
    std::vector<std::string> newPageTexts;
    std::string released;                 // text whose lines the save takes out
    std::vector<std::string> targetFiles; // the page files it changes
    bool rewritesOnePage = false;         // it writes one existing page file anew, and no other
};

/// Whether the last load named the file as one it could not read (no permission, not UTF-8, an odd entry); the
/// file's permissions and bytes as last seen say so too, for an archived page the load does not read.
bool isNamedUnreadable(const Trial &trial, const std::string &relativePath) {
    if (trial.lastLoad) {
        for (const auto &file : trial.lastLoad->value("unreadableFiles", Json::array())) {
            if (file.value("relativePath", "") == relativePath) {
                return true;
            }
        }
    }
    auto seen = trial.pagesSeen.find(relativePath);
    return seen == trial.pagesSeen.end() || seen->second.type != fs::file_type::regular ||
           (seen->second.permissions & 0400) == 0 || !isUtf8(seen->second.bytes);
}

std::vector<LoadedPage> editablePages(const Trial &trial) {
    std::vector<LoadedPage> result;
    for (const auto &page : trial.pages()) {
        if (page.available && page.hasContent && !page.isArchived) {
            result.push_back(page);
        }
    }
    return result;
}

void planAppend(Trial &trial, Choices &choices, PlannedSave &plan, const std::vector<LoadedPage> &pages) {
    std::size_t count = std::min<std::size_t>(pages.size(), 1 + choices.below(2));
    std::vector<LoadedPage> chosen = pages;
    for (std::size_t index = 0; index < count; ++index) {
        std::swap(chosen[index], chosen[index + choices.below(chosen.size() - index)]);
        const auto &page = chosen[index];
        auto lines = linesOf(page.text);
        std::string after = lines.empty() || choices.oneIn(3) ? "" : choices.among(lines);
        std::string line = trial.newLine(choices);
        plan.operations["insertLines"][page.id] = Json::array({{{"after", after}, {"line", line}}});
        plan.addedByPage[page.id] = line;
        plan.targetFiles.push_back(page.relativeFilePath);
        plan.description += (index == 0 ? "adds a line to " : " and to ") + page.relativeFilePath;
    }
}

std::optional<PlannedSave> planSave(Trial &trial, Choices &choices, WriterEdit edit) {
    PlannedSave plan;
    auto pages = trial.pages();
    auto editable = editablePages(trial);
    auto target = [&](const LoadedPage &page) { plan.targetFiles.push_back(page.relativeFilePath); };
    switch (edit) {
    case WriterEdit::append:
        if (editable.empty()) {
            return std::nullopt;
        }
        planAppend(trial, choices, plan, editable);
        plan.rewritesOnePage = plan.targetFiles.size() == 1;
        return plan;
    case WriterEdit::edit: {
        if (editable.empty()) {
            return std::nullopt;
        }
        const auto &page = choices.among(editable);
        auto lines = linesOf(page.text);
        std::string line = trial.newLine(choices);
        auto candidates = tokenLines(page.text);
        std::string text;
        if (candidates.empty()) {
            text = page.text + (page.text.empty() || page.text.back() == '\n' ? "" : "\n") + line + "\n";
        } else {
            std::string replaced = choices.among(candidates);
            bool replacedOnce = false;
            for (const auto &existing : lines) {
                text += (existing == replaced && !replacedOnce ? line : existing) + "\n";
                replacedOnce = replacedOnce || existing == replaced;
            }
            plan.released = replaced;
        }
        plan.operations["setText"][page.id] = text;
        plan.addedByPage[page.id] = line;
        plan.description = "replaces a line of " + page.relativeFilePath;
        target(page);
        plan.rewritesOnePage = plan.targetFiles.size() == 1;
        return plan;
    }
    case WriterEdit::create: {
        std::string text = "# " + trial.uniqueName("Page") + "\n" + trial.newLine(choices) + "\n";
        plan.operations["newPages"] = Json::array({text});
        plan.newPageTexts.push_back(text);
        plan.description = "makes a page";
        return plan;
    }
    case WriterEdit::remove: {
        std::vector<LoadedPage> removable;
        for (const auto &page : pages) {
            if (page.available) {
                removable.push_back(page);
            }
        }
        if (removable.size() < 2) {
            return std::nullopt;
        }
        const auto &page = choices.among(removable);
        plan.operations["delete"] = Json::array({page.id});
        // An archived page lists only its beginning: what goes is what its file holds.
        auto seen = trial.pagesSeen.find(page.relativeFilePath);
        plan.released = page.text + (seen == trial.pagesSeen.end() ? "" : "\n" + seen->second.bytes);
        plan.description = "deletes " + page.relativeFilePath;
        target(page);
        return plan;
    }
    case WriterEdit::archive: {
        if (editable.size() < 2) {
            return std::nullopt;
        }
        const auto &page = choices.among(editable);
        plan.operations["archive"] = Json::array({page.id});
        plan.description = "archives " + page.relativeFilePath;
        target(page);
        plan.rewritesOnePage = plan.targetFiles.size() == 1;
        return plan;
    }
    case WriterEdit::restore: {
        // The writer reads an archived page whole to restore it, as a user opens it from the archive; one whose file
        // the load named unreadable cannot be opened, and the user is told so before any save.
        std::vector<LoadedPage> archived;
        for (const auto &page : pages) {
            if (page.available && page.isArchived && !isNamedUnreadable(trial, page.relativeFilePath)) {
                archived.push_back(page);
            }
        }
        if (archived.empty()) {
            return std::nullopt;
        }
        const auto &page = choices.among(archived);
        plan.operations["restore"] = Json::array({page.id});
        plan.description = "restores " + page.relativeFilePath;
        target(page);
        return plan;
    }
    case WriterEdit::empty: {
        if (editable.empty()) {
            return std::nullopt;
        }
        const auto &page = choices.among(editable);
        plan.operations["setText"][page.id] = "";
        plan.released = page.text;
        plan.description = "empties " + page.relativeFilePath;
        target(page);
        plan.rewritesOnePage = plan.targetFiles.size() == 1;
        return plan;
    }
    case WriterEdit::resolve: {
        // A conflict copy is folded back: its page gets every line of the copy it lacks, and the copy goes.
        for (const auto &copy : editable) {
            auto seen = trial.pagesSeen.find(copy.relativeFilePath);
            if (seen == trial.pagesSeen.end()) {
                continue;
            }
            auto original = pageFileIdentity(seen->second.bytes).conflictOf;
            if (!original) {
                continue;
            }
            for (const auto &page : editable) {
                if (page.id != copy.id && sameIdentifier(page.id, *original)) {
                    std::string text = page.text;
                    if (!text.empty() && text.back() != '\n') {
                        text += "\n";
                    }
                    // A line the copy holds more often than the page (a repeated line) is added as often.
                    std::string added;
                    auto present = linesOf(page.text);
                    for (const auto &line : linesOf(copy.text)) {
                        auto found = std::find(present.begin(), present.end(), line);
                        if (found == present.end()) {
                            added += line + "\n";
                        } else {
                            present.erase(found);
                        }
                    }
                    plan.operations["setText"][page.id] = text + added;
                    plan.operations["delete"] = Json::array({copy.id});
                    // The copy's lines were counted when they were written; they move, and count as before.
                    plan.description =
                        "folds the conflict copy " + copy.relativeFilePath + " into " + page.relativeFilePath;
                    target(page);
                    target(copy);
                    return plan;
                }
            }
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

/// Notes what a finished save said: the lines of every page it saved are required, the copies it reports are
/// reported, and a save that failed as a whole without an excuse is noted for the invariants.
void acknowledge(Trial &trial, const PlannedSave &plan, int status, bool killed, const std::string &output,
                 const std::string &errors, bool failureExcused) {
    Json answer = lastJsonLine(output);
    auto noteCopies = [&](const Json &copies) {
        for (const auto &copy : copies) {
            std::string path = copy.value("relativeFilePath", "");
            trial.step.reportedCopyPaths.insert(path);
            trial.ledger.reportedCopyPaths.insert(path);
            trial.ledger.reportedCopyIDs.insert(copy.value("preservedPageID", ""));
            trial.step.reportedCopyIDs.insert(copy.value("preservedPageID", ""));
        }
    };
    if (killed) {
        trial.step.writerKilled = true;
        ++trial.figures.kills;
        trial.note("    killed");
        return;
    }
    if (answer.is_object() && answer.contains("keptConflicts")) {
        noteCopies(answer.at("keptConflicts"));
    }
    if (status == 0 || status == 1) {
        std::set<std::string> notSaved;
        for (const auto &page : answer.value("pagesNotSaved", Json::array())) {
            notSaved.insert(page.value("pageID", ""));
        }
        for (const auto &[id, lines] : plan.addedByPage) {
            if (!notSaved.contains(id)) {
                trial.require(lines);
            }
        }
        auto newIDs = answer.value("newPageIDs", Json::array());
        for (std::size_t index = 0; index < plan.newPageTexts.size() && index < newIDs.size(); ++index) {
            if (!notSaved.contains(newIDs[index].get<std::string>())) {
                trial.require(plan.newPageTexts[index]);
            }
        }
        noteCopies(answer.value("conflicts", Json::array()));
        Json replacements = answer.value("pageIDReplacements", Json::object());
        for (const auto &[from, to] : replacements.items()) {
            trial.ledger.idReplacements[from] = to.get<std::string>();
        }
        trial.note(
            "    exit " + std::to_string(status) +
            (notSaved.empty() ? "" : ", pages not saved: " + std::to_string(notSaved.size())) +
            (answer.value("conflicts", Json::array()).empty() ? "" : ", copies: " + answer.at("conflicts").dump()));
        return;
    }
    // The pause's own notice is no part of what went wrong.
    std::string said = errors;
    const std::string pauseNotice = "paused before the save\n";
    if (said.starts_with(pauseNotice)) {
        said.erase(0, pauseNotice.size());
    }
    said = said.substr(0, 300);
    trial.note("    exit " + std::to_string(status) + ": " + said);
    if (!failureExcused && !trial.ledger.metadataDamaged) {
        trial.step.wholeSaveFailures.push_back(plan.description + " → exit " + std::to_string(status) + ": " + said);
    }
}

std::vector<std::string> writeArguments(const Trial &trial) {
    return {"write", trial.folders.pages.string()};
}

/// Runs one planned save to its end, with the shim's settings when there are any.
void runPlainSave(Trial &trial, const PlannedSave &plan, std::vector<std::string> extraArguments = {},
                  const std::map<std::string, std::string> &shim = {}, bool failureExcused = false) {
    auto arguments = writeArguments(trial);
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    auto run = runToEnd(trial.driverCommand(arguments), trial.shimEnvironment(shim), plan.operations.dump(),
                        trial.scratchStem(), processTimeout);
    ++trial.figures.writerRuns;
    if (run.timedOut) {
        trial.step.wholeSaveFailures.push_back(plan.description + ": did not end within a minute");
        return;
    }
    acknowledge(trial, plan, run.exitStatus, run.killed, run.output, run.errorOutput, failureExcused);
}

WriterEdit anyEdit(Choices &choices) {
    static const std::vector<WriterEdit> edits = {WriterEdit::append, WriterEdit::append, WriterEdit::edit,
                                                  WriterEdit::create, WriterEdit::remove, WriterEdit::empty};
    return choices.among(edits);
}

/// What the other program appends just before an exchange, and the line it ends on when that line is cut short.
struct AppendedText {
    std::string text;
    std::optional<std::string> cutLine;
};

/// The other program's line appended just before an exchange: a whole line; one cut short that begins like a line
/// of the page or like the line the save adds (as an editor's "Room 1" beside the "Room 12" Velto writes), which a
/// judge of torn writes could take for Velto's own; or a line in Latin-1.
AppendedText textAppendedAtExchange(Trial &trial, Choices &choices, const PlannedSave &plan) {
    auto seen = trial.pagesSeen.find(plan.targetFiles.front());
    std::string bytes = seen == trial.pagesSeen.end() ? "" : seen->second.bytes;
    std::string start = bytes.empty() || bytes.back() == '\n' ? "" : "\n";
    auto candidates = tokenLines(bytes);
    for (const auto &[id, lines] : plan.addedByPage) {
        for (const auto &line : tokenLines(lines)) {
            // The line the save adds is the likelier one: an editor shows what Velto is about to write.
            candidates.insert(candidates.end(), 3, line);
        }
    }
    switch (choices.below(3)) {
    case 0:
        if (!candidates.empty()) {
            std::string line = choices.among(candidates);
            std::size_t length = std::size_t{9} + choices.below(line.size() - 9);
            // Cut between characters, as an editor's text is: cut inside one, the line would be no UTF-8, and the
            // heal's conversion of such files would change its bytes.
            while (length > 9 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80) {
                --length;
            }
            std::string cut = line.substr(0, length);
            return {start + cut, cut};
        }
        [[fallthrough]];
    case 1:
        return {start + tokenText(trial.ledger.nextToken++) + " rendez-vous caf\xe9 9h\n", std::nullopt};
    default:
        return {start + trial.newLine(choices) + (choices.oneIn(2) ? "\n" : ""), std::nullopt};
    }
}

void saveAtExchange(Trial &trial, Choices &choices, const PlannedSave &plan) {
    static const std::vector<std::vector<std::string>> kills = {
        {"--kill-before-exchange"}, {"--kill-after-exchange"}, {"--kill-after-taking-aside"}, {}};
    std::vector<std::string> arguments = choices.among(kills);
    std::optional<AppendedText> appended;
    // The other program appends to the file the save exchanges first: only a save that rewrites one existing page
    // file says for certain which that is.
    if (plan.rewritesOnePage && (arguments.empty() || choices.oneIn(2))) {
        appended = textAppendedAtExchange(trial, choices, plan);
        arguments.push_back("--append-before-exchange");
        arguments.push_back(appended->text);
    }
    if (arguments.empty()) {
        arguments.push_back("--kill-before-exchange");
    }
    std::string shown;
    for (const auto &argument : arguments) {
        shown += " " + (argument.find('\n') == std::string::npos && argument.find('\xe9') == std::string::npos
                            ? argument
                            : Json(std::string(argument.begin(), argument.end()))
                                  .dump(-1, ' ', true, Json::error_handler_t::replace));
    }
    trial.note("    at the exchange:" + shown);
    auto run = runToEnd(trial.driverCommand([&] {
        auto all = writeArguments(trial);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }()),
                        {}, plan.operations.dump(), trial.scratchStem(), processTimeout);
    ++trial.figures.writerRuns;
    ++trial.figures.faultsInjected;
    if (appended) {
        // The other program's write happened once the save reached its exchange: it was killed there, or it saved.
        // Only a save that reached its exchange appended it: one that emptied its page removed the file instead.
        Json answer = lastJsonLine(run.output);
        bool refused = !answer.value("pagesNotSaved", Json::array()).empty();
        bool written = run.errorOutput.find("appended before the exchange\n") != std::string::npos;
        if (written && (run.killed || ((run.exitStatus == 0 || run.exitStatus == 1) && !refused))) {
            // A line cut short shares its token with the whole line it begins, which may lie in another file (the
            // save's own line in the page, the cut one in a copy of the file it met): it is looked for as a line of
            // its own, and its token is not required once more.
            if (appended->cutLine) {
                ++trial.ledger.requiredCutLines[*appended->cutLine];
            } else {
                trial.require(appended->text);
            }
        }
        trial.step.touchedByOther.insert(plan.targetFiles.front());
    }
    acknowledge(trial, plan, run.exitStatus, run.killed, run.output, run.errorOutput, appended.has_value());
}

/// A save that waits after its load (stopped there) while another writer or another program acts, then goes on.
void saveAfterOthersAct(Trial &trial, Choices &choices, const PlannedSave &plan, bool anotherWriter) {
    auto arguments = writeArguments(trial);
    arguments.insert(arguments.end(), {"--pause-ms", "200"});
    Process process(trial.driverCommand(arguments), {}, plan.operations.dump(), trial.scratchStem());
    ++trial.figures.writerRuns;
    if (process.waitForErrorText("paused before the save", processTimeout)) {
        process.signal(SIGSTOP);
        process.waitUntilStoppedOrEnded(std::chrono::seconds(5));
    }
    if (anotherWriter) {
        auto other = planSave(trial, choices, anyEdit(choices));
        if (other) {
            trial.note("    meanwhile another writer " + other->description);
            trial.release(other->released);
            runPlainSave(trial, *other);
        }
    } else {
        static const std::vector<OtherAction> actions = {
            OtherAction::append,     OtherAction::append,   OtherAction::rewrite,       OtherAction::saveBack,
            OtherAction::changeMode, OtherAction::oddEntry, OtherAction::moveFolderOut, OtherAction::toLatin1};
        auto target = plan.targetFiles.empty() ? std::nullopt : std::optional(choices.among(plan.targetFiles));
        otherProgramActs(trial, choices, choices.among(actions), target);
    }
    process.resume();
    auto state = process.waitUntilStoppedOrEnded(processTimeout);
    if (state != Process::State::exited) {
        trial.step.wholeSaveFailures.push_back(plan.description + ": did not end within a minute");
        return;
    }
    acknowledge(trial, plan, *process.exitStatus(), process.wasKilled(), process.output(), process.errorOutput(),
                false);
}

/// A save stopped at a counted call while another program acts on one of its files, then goes on.
void saveStoppedForOther(Trial &trial, Choices &choices, const PlannedSave &plan) {
    std::string stopAt = std::to_string(1 + choices.below(40));
    trial.note("    stopped at call " + stopAt);
    // Stopped in the save itself, after its load: the shim counts from the driver's pause on.
    auto arguments = writeArguments(trial);
    arguments.insert(arguments.end(), {"--pause-ms", "1"});
    Process process(trial.driverCommand(arguments),
                    trial.shimEnvironment({{"VELTO_TORTURE_STOP_AT", stopAt}, {"VELTO_TORTURE_COUNT_FROM_PAUSE", "1"}}),
                    plan.operations.dump(), trial.scratchStem());
    ++trial.figures.writerRuns;
    auto state = process.waitUntilStoppedOrEnded(processTimeout);
    std::optional<std::string> heldFile;
    if (state == Process::State::stopped) {
        static const std::vector<OtherAction> actions = {
            OtherAction::append,   OtherAction::append,   OtherAction::rewrite,    OtherAction::holdOpen,
            OtherAction::holdOpen, OtherAction::oddEntry, OtherAction::changeMode, OtherAction::moveFolderOut};
        auto target = plan.targetFiles.empty() ? std::nullopt : std::optional(choices.among(plan.targetFiles));
        auto action = choices.among(actions);
        trial.step.changedDuringSave = true; // before it acts: what it does is done while the save is under way
        otherProgramActs(trial, choices, action, target);
        if (action == OtherAction::holdOpen && !trial.ledger.openForWriting.empty()) {
            heldFile = trial.ledger.openForWriting.back().relativePath;
        }
        process.resume();
        state = process.waitUntilStoppedOrEnded(processTimeout);
    }
    if (state != Process::State::exited) {
        trial.step.wholeSaveFailures.push_back(plan.description + ": did not end within a minute");
        return;
    }
    acknowledge(trial, plan, *process.exitStatus(), process.wasKilled(), process.output(), process.errorOutput(), true);
    if (heldFile) {
        // The program that opened the file before the save writes its line now, as `exec 3>>a.md; …; echo >&3`.
        otherProgramActs(trial, choices, OtherAction::writeHeld, heldFile);
    }
}

} // namespace

void startLibrary(Trial &trial) {
    std::error_code error;
    for (const auto &folder :
         {trial.folders.pages, trial.folders.outside, trial.folders.held, trial.folders.copies, trial.folders.scratch,
          trial.folders.pages / "Notes", trial.folders.outside / "Folder"}) {
        fs::create_directories(folder, error);
    }
    // The sentinel tree: what links lead to, and what no save may ever change.
    writeInPlace(trial.folders.outside / "target.md", "# Outside\nOutside line\n");
    writeInPlace(trial.folders.outside / "Folder" / "inside.md", "# Folder outside\nLine outside\n");
    writeInPlace(trial.folders.outside / "notes.txt", "nothing to see\n");
    Choices choices(1);
    for (int note = 1; note <= 2; ++note) {
        std::string text = "# Note " + std::to_string(note) + "\n" + trial.newLine(choices) + "\n";
        writeNewFile(trial.folders.pages / "Notes" / ("first-note-" + std::to_string(note) + ".md"), text);
        trial.require(text);
    }
    PlannedSave plan;
    plan.description = "makes the library";
    for (int page = 1; page <= 3; ++page) {
        std::string text =
            "# Page " + std::to_string(page) + "\n" + trial.newLine(choices) + "\n" + trial.newLine(choices) + "\n";
        plan.newPageTexts.push_back(text);
    }
    plan.operations["newPages"] = plan.newPageTexts;
    trial.note("start: a writer makes the library of three pages beside two notes of another program");
    runPlainSave(trial, plan);
    trial.noteOutsideChangedByTest();
}

void writerSaves(Trial &trial, Choices &choices, WriterEdit edit, WriterTiming timing) {
    auto plan = planSave(trial, choices, edit);
    if (!plan) {
        // Nothing fits this edit in the library as it is: the writer adds a line instead, or makes a page.
        plan = planSave(trial, choices, WriterEdit::append);
        if (!plan) {
            plan = planSave(trial, choices, WriterEdit::create);
        }
    }
    trial.note("  a writer " + plan->description);
    trial.release(plan->released);
    switch (timing) {
    case WriterTiming::plain:
        runPlainSave(trial, *plan);
        return;
    case WriterTiming::killedAtCall: {
        std::string call = std::to_string(1 + choices.below(60));
        trial.note("    killed at call " + call);
        runPlainSave(trial, *plan, {}, {{"VELTO_TORTURE_KILL_AT", call}});
        return;
    }
    case WriterTiming::failingCall: {
        std::string call = std::to_string(1 + choices.below(60));
        bool full = choices.oneIn(2);
        trial.note(std::string("    call ") + call + " fails with " + (full ? "ENOSPC" : "EIO"));
        ++trial.figures.faultsInjected;
        trial.step.faultInjected = true;
        runPlainSave(
            trial, *plan, {},
            {{"VELTO_TORTURE_FAIL_AT", call}, {"VELTO_TORTURE_FAIL_ERRNO", std::to_string(full ? ENOSPC : EIO)}}, true);
        return;
    }
    case WriterTiming::atExchange:
        saveAtExchange(trial, choices, *plan);
        return;
    case WriterTiming::pausedForWriter:
        saveAfterOthersAct(trial, choices, *plan, true);
        return;
    case WriterTiming::pausedForOther:
        saveAfterOthersAct(trial, choices, *plan, false);
        return;
    case WriterTiming::stoppedForOther:
        saveStoppedForOther(trial, choices, *plan);
        return;
    }
}

void writerRecovers(Trial &trial) {
    trial.note("  a writer recovers the library");
    auto run = runToEnd(trial.driverCommand({"recover", trial.folders.pages.string()}), {}, "", trial.scratchStem(),
                        processTimeout);
    ++trial.figures.writerRuns;
    trial.note("    exit " + std::to_string(run.exitStatus) + (run.exitStatus == 0 ? "" : ": " + run.errorOutput));
    if (run.exitStatus == 0) {
        trial.ledger.metadataDamaged = false;
        // What a recovery writes, it reports: every page it holds is listed.
        Json answer = lastJsonLine(run.output);
        for (const auto &id : answer.value("pageIDs", Json::array())) {
            trial.ledger.reportedCopyIDs.insert(id.get<std::string>());
        }
        trial.step.reportedCopyPaths.insert("*recovery*");
    } else if (!trial.ledger.metadataDamaged) {
        trial.step.wholeSaveFailures.push_back("recovery → exit " + std::to_string(run.exitStatus) + ": " +
                                               run.errorOutput.substr(0, 300));
    }
}

void writerCopies(Trial &trial) {
    fs::path destination = trial.folders.copies / trial.uniqueName("copy");
    std::error_code error;
    fs::create_directories(destination, error);
    trial.noteOutsideChangedByTest();
    trial.note("  a writer copies the library to " + destination.filename().string());
    auto run = runToEnd(trial.driverCommand({"copy", trial.folders.pages.string(), destination.string()}), {}, "",
                        trial.scratchStem(), processTimeout);
    ++trial.figures.writerRuns;
    trial.note("    exit " + std::to_string(run.exitStatus) + (run.exitStatus == 0 ? "" : ": " + run.errorOutput));
    // What the copy wrote into its own folder is outside the Pages folder from now on, and must stay as it is.
    for (const auto &[path, entry] : viewOfFolder(destination)) {
        trial.outsideSeen["Copies/" + destination.filename().string() + "/" + path] = entry;
    }
    if (run.exitStatus == 0) {
        // Every line of every page the source loads with is in the copy.
        std::map<std::string, int> copied;
        for (const auto &[path, entry] : viewOfFolder(destination)) {
            for (const auto &[token, count] : tokenCounts(entry.bytes)) {
                copied[token] = std::max(copied[token], count);
            }
        }
        for (const auto &page : trial.pages()) {
            if (!page.available || !page.hasContent) {
                continue;
            }
            for (const auto &[token, count] : tokenCounts(page.text)) {
                if (copied[token] < count) {
                    trial.step.wholeSaveFailures.push_back("the copy " + destination.filename().string() +
                                                           " lacks the line " + token + " of " + page.relativeFilePath);
                }
            }
        }
    } else if (!trial.ledger.metadataDamaged) {
        trial.step.wholeSaveFailures.push_back("copy → exit " + std::to_string(run.exitStatus) + ": " +
                                               run.errorOutput.substr(0, 300));
    }
}

void writerSavesOnceMore(Trial &trial) {
    PlannedSave save;
    save.description = "saves once more";
    trial.note("  a writer saves once more");
    runPlainSave(trial, save);
}

} // namespace velto::torture
