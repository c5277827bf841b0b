/*
 * Drives the actors of one torture trial. Writer runs of the driver plan a save from the pages the
 * trial loads, run it plainly or with a kill, a failing call, a pause or a stop at a counted call,
 * and then credit its JSON answer to the trial's ledger. Another program acts beside them: it
 * appends, rewrites, saves back editor buffers, changes modes, plants odd entries, moves folders
 * out, converts encodings or damages metadata. A plan's released text goes to trial.release before
 * its run, and its added lines go to trial.require only when the answer shows their page saved.
 * What the other program changes is marked in the step's touchedByOther and, where it must be
 * undone, in the ledger, which heal walks back before a final load, an optional recovery and one
 * more save.
 */
#include "Actors.h"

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

namespace velto::torture {

namespace fs = std::filesystem;

namespace {

// Every driver run is given at most this long; a run that outlasts it is noted as a save that did
// not end, whose message says a minute.
constexpr auto processTimeout = std::chrono::seconds(60);

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, as the
// stream iterator ends at once.
std::string fileBytes(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

/// Writes the bytes in place, as an editor that truncates and rewrites does; false when the file refused.
bool writeInPlace(const fs::path &path, const std::string &bytes) {
    // O_TRUNC empties the existing file through its own inode, so links to it and its mode stay,
    // unlike writeAtomically; the mode argument applies only when the file is made.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // A short write counts as failure; nothing is retried, and the file keeps whatever part was
    // written after the truncation.
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

/// Makes a new file with the bytes; false when a file of the name is there already.
bool writeNewFile(const fs::path &path, const std::string &bytes) {
    // With O_CREAT, O_EXCL makes the open fail on any existing entry at the name, a dangling link
    // included, so an existing file is never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

/// Writes a temporary beside the file and renames it over, as editors and sync tools save.
bool writeAtomically(const fs::path &path, const std::string &bytes) {
    fs::path temporary = path;
    // The temporary is the full name plus .new, e.g. Notes/a.md becomes Notes/a.md.new, in the
    // same folder as the file so the rename stays within one file system.
    temporary += ".new";
    if (!writeInPlace(temporary, bytes)) {
        return false;
    }
    // rename replaces the target in one step; when it fails, the temporary is unlinked so no .new
    // file stays beside the page.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool appendBytes(const fs::path &path, const std::string &bytes) {
    // No O_CREAT: appending to a name that is gone fails instead of making a new file.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

bool isRegularFile(const fs::path &path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a regular file is not counted as one; any
    // error gives a status whose type is not regular.
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// Splits on newlines: a final newline adds no empty last line, while an empty line in the middle
// is kept, so a, a blank line and b come out of a text of those three lines.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

/// The driver's answer: the last JSON object it printed; an empty object when it printed none.
Json lastJsonLine(const std::string &output) {
    // Only the last line that begins with a brace is tried: when it does not parse, or parses to
    // something other than an object, earlier lines are not looked at.
    auto lines = linesOf(output);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->empty() && line->front() == '{') {
            try {
                Json answer = decodeJSON(*line);
                return answer.is_object() ? answer : Json::object();
            } catch (const std::exception &) {
                return Json::object();
            }
        }
    }
    return Json::object();
}

/// The lines of a token-bearing text that carry a token, for an edit to pick from.
std::vector<std::string> tokenLines(const std::string &text) {
    std::vector<std::string> result;
    for (const auto &line : linesOf(text)) {
        // A line for which tokenCounts finds nothing is left out, so a replaced, repeated or cut
        // line is always one that carries a token.
        if (!tokenCounts(line).empty()) {
            result.push_back(line);
        }
    }
    return result;
}

bool sameIdentifier(const std::string &a, const std::string &b) {
    // Equal length, then each byte equal after toupper; it matches a copy's conflictOf against
    // page IDs whatever their case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

/// The file to act on: the target when it is a regular file, else one of the page files on disk.
std::optional<std::string> chooseFile(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    // A target that is now a link, folder or other odd entry is not used; a random regular page
    // file takes its place, so an action meant for one file may land on another.
    if (target && isRegularFile(trial.folders.pages / *target)) {
        return target;
    }
    std::vector<std::string> files;
    for (const auto &path : trial.pageFilesOnDisk()) {
        if (isRegularFile(trial.folders.pages / path)) {
            files.push_back(path);
        }
    }
    // When no page file on disk is a regular file, the caller's action does nothing.
    if (files.empty()) {
        return std::nullopt;
    }
    return choices.among(files);
}

// ---- Velto writers -------------------------------------------------------------------------------------------

/// One save a writer is about to make, and what it means for the ledger.
struct PlannedSave {
    // Dumped as the driver's standard input; keys such as insertLines, setText, newPages, delete,
    // archive and restore each hold one kind of edit.
    Json operations = Json::object();
    std::string description;
    // acknowledge requires these lines only for pages the answer does not list in pagesNotSaved.
    std::map<std::string, std::string> addedByPage; // page identifier → the lines it adds
    // Paired by position with the IDs in the answer's newPageIDs.
    std::vector<std::string> newPageTexts;
    std::string released;                 // text whose lines the save takes out
    std::vector<std::string> targetFiles; // the page files it changes
    bool rewritesOnePage = false;         // it writes one existing page file anew, and no other
};

// Pages a writer may change in place: loaded, with content, and not archived; deletion and restore
// pick from other sets.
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
    // One or two pages, never more than there are: with three pages and below(2) giving 1, count
    // is min(3, 2) = 2.
    std::size_t count = std::min<std::size_t>(pages.size(), 1 + choices.below(2));
    std::vector<LoadedPage> chosen = pages;
    for (std::size_t index = 0; index < count; ++index) {
        // A partial Fisher–Yates shuffle: each step swaps a random page from the not yet chosen
        // part into place, so the chosen pages are distinct.
        std::swap(chosen[index], chosen[index + choices.below(chosen.size() - index)]);
        const auto &page = chosen[index];
        auto lines = linesOf(page.text);
        // The anchor is left empty when the page has no lines, and one time in three otherwise;
        // else it is one of the page's own lines.
        std::string after = lines.empty() || choices.oneIn(3) ? "" : choices.among(lines);
        std::string line = trial.newLine(choices);
        // Each chosen page gets one insertLines entry and one target file, which lets planSave
        // tell a one-page append from a two-page one.
        plan.operations["insertLines"][page.id] = Json::array({{{"after", after}, {"line", line}}});
        plan.addedByPage[page.id] = line;
        plan.targetFiles.push_back(page.relativeFilePath);
        plan.description += (index == 0 ? "adds a line to " : " and to ") + page.relativeFilePath;
    }
}

// Returns nothing when the library offers nothing this edit can act on; each case fills the
// operations, the lines that must then appear, the text that may go and the files the save
// changes.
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
        // Only a one-page append counts as rewriting one page, which is what lets saveAtExchange
        // append to that file.
        plan.rewritesOnePage = plan.targetFiles.size() == 1;
        return plan;
    case WriterEdit::edit: {
        if (editable.empty()) {
            return std::nullopt;
        }
        const auto &page = choices.among(editable);
        auto lines = linesOf(page.text);
        std::string line = trial.newLine(choices);
        // A page with token lines has one of them replaced; otherwise the new line is appended,
        // after a newline when the text lacks a final one.
        auto candidates = tokenLines(page.text);
        std::string text;
        if (candidates.empty()) {
            text = page.text + (page.text.empty() || page.text.back() == '\n' ? "" : "\n") + line + "\n";
        } else {
            std::string replaced = choices.among(candidates);
            bool replacedOnce = false;
            for (const auto &existing : lines) {
                // Only the first equal line is replaced, and each line is rejoined with a newline,
                // so a text without a final newline gains one. Lines A, B, A with A chosen become
                // new, B, A.
                text += (existing == replaced && !replacedOnce ? line : existing) + "\n";
                replacedOnce = replacedOnce || existing == replaced;
            }
            // The replaced line leaves the page, so its text is released.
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
        // A heading with a unique name and one new line; the answer's newPageIDs tell which ID
        // each new text got.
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
        // Fewer than two available pages: no deletion, so at least one available page stays.
        if (removable.size() < 2) {
            return std::nullopt;
        }
        const auto &page = choices.among(removable);
        plan.operations["delete"] = Json::array({page.id});
        // An archived page lists only its beginning: what goes is what its file holds.
        auto seen = trial.pagesSeen.find(page.relativeFilePath);
        // The loaded text plus, when the trial saw the file, its raw bytes, so lines beyond an
        // archived page's listed beginning are released as well.
        plan.released = page.text + (seen == trial.pagesSeen.end() ? "" : "\n" + seen->second.bytes);
        plan.description = "deletes " + page.relativeFilePath;
        target(page);
        return plan;
    }
    case WriterEdit::archive: {
        // Archiving, too, needs a second editable page.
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
        std::vector<LoadedPage> archived;
        for (const auto &page : pages) {
            // Only available archived pages can be restored.
            if (page.available && page.isArchived) {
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
        // Emptying releases the page's whole loaded text.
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
            // conflictOf, read from the file's own bytes, names the page a copy was kept for;
            // files that are no conflict copy are skipped.
            auto original = pageFileIdentity(seen->second.bytes).conflictOf;
            if (!original) {
                continue;
            }
            for (const auto &page : editable) {
                // The original is a different editable page whose ID matches conflictOf in any
                // case; the first copy with a match decides the plan.
                if (page.id != copy.id && sameIdentifier(page.id, *original)) {
                    std::string text = page.text;
                    if (!text.empty() && text.back() != '\n') {
                        text += "\n";
                    }
                    // A line the copy holds more often than the page (a repeated line) is added as often.
                    std::string added;
                    auto present = linesOf(page.text);
                    // A multiset difference: each copy line either uses up one equal page line or
                    // is added. Page A and copy A, A, B: the first A uses up the page's A, then A
                    // and B are added.
                    for (const auto &line : linesOf(copy.text)) {
                        auto found = std::find(present.begin(), present.end(), line);
                        if (found == present.end()) {
                            added += line + "\n";
                        } else {
                            present.erase(found);
                        }
                    }
                    // One save both sets the page's text and deletes the copy; released stays
                    // empty, so nothing is given up.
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
    // Reached only for a value outside the enumeration's cases.
    return std::nullopt;
}

/// Notes what a finished save said: the lines of every page it saved are required, the copies it reports are
/// reported, and a save that failed as a whole without an excuse is noted for the invariants.
void acknowledge(Trial &trial, const PlannedSave &plan, int status, bool killed, const std::string &output,
                 const std::string &errors, bool failureExcused) {
    // Output without a JSON object answer gives an empty object, so every value read below falls
    // back to its default.
    Json answer = lastJsonLine(output);
    auto noteCopies = [&](const Json &copies) {
        for (const auto &copy : copies) {
            std::string path = copy.value("relativeFilePath", "");
            // A copy without relativeFilePath or preservedPageID is recorded under an empty
            // string.
            trial.step.reportedCopyPaths.insert(path);
            trial.ledger.reportedCopyPaths.insert(path);
            trial.ledger.reportedCopyIDs.insert(copy.value("preservedPageID", ""));
            trial.step.reportedCopyIDs.insert(copy.value("preservedPageID", ""));
        }
    };
    // A killed run is counted and noted, but its answer is not read and none of the plan's lines
    // is required.
    if (killed) {
        trial.step.writerKilled = true;
        ++trial.figures.kills;
        trial.note("    killed");
        return;
    }
    // keptConflicts are noted whatever the exit status, so copies kept by a save that then failed
    // still count as reported.
    if (answer.is_object() && answer.contains("keptConflicts")) {
        noteCopies(answer.at("keptConflicts"));
    }
    // Exit 0 and 1 are both taken as a finished save: every page not listed in pagesNotSaved has
    // its added line required, and so does every new page text whose ID comes back.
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
        // Texts and returned IDs are paired by index; a text without an ID is not required.
        for (std::size_t index = 0; index < plan.newPageTexts.size() && index < newIDs.size(); ++index) {
            if (!notSaved.contains(newIDs[index].get<std::string>())) {
                trial.require(plan.newPageTexts[index]);
            }
        }
        noteCopies(answer.value("conflicts", Json::array()));
        Json replacements = answer.value("pageIDReplacements", Json::object());
        for (const auto &[from, to] : replacements.items()) {
            // Each replacement maps an old page ID to its new one in the ledger; a later answer
            // for the same old ID overwrites it.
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
    // At most the first 300 characters of the error output go into the note and the failure.
    said = said.substr(0, 300);
    trial.note("    exit " + std::to_string(status) + ": " + said);
    // An excused failure, or any failure while metadata is known to be damaged, is only noted, not
    // reported as a whole-save failure.
    if (!failureExcused && !trial.ledger.metadataDamaged) {
        trial.step.wholeSaveFailures.push_back(plan.description + " → exit " + std::to_string(status) + ": " + said);
    }
}

std::vector<std::string> writeArguments(const Trial &trial) {
    // The write command with the pages folder; each caller's extra flags go after it.
    return {"write", trial.folders.pages.string()};
}

/// Runs one planned save to its end, with the shim's settings when there are any.
void runPlainSave(Trial &trial, const PlannedSave &plan, std::vector<std::string> extraArguments = {},
                  const std::map<std::string, std::string> &shim = {}, bool failureExcused = false) {
    auto arguments = writeArguments(trial);
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // The run gets the shim environment, the dumped operations on its input and a scratch stem,
    // and is waited on for up to processTimeout.
    auto run = runToEnd(trial.driverCommand(arguments), trial.shimEnvironment(shim), plan.operations.dump(),
                        trial.scratchStem(), processTimeout);
    ++trial.figures.writerRuns;
    // A timeout is reported even when failureExcused is set, and acknowledge is skipped, so
    // nothing is required from such a run.
    if (run.timedOut) {
        trial.step.wholeSaveFailures.push_back(plan.description + ": did not end within a minute");
        return;
    }
    acknowledge(trial, plan, run.exitStatus, run.killed, run.output, run.errorOutput, failureExcused);
}

WriterEdit anyEdit(Choices &choices) {
    // append is listed twice, so it is twice as likely as each other edit; archive, restore and
    // resolve are never chosen here.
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
    // Only the first target file is used, with its bytes as the trial last saw them, or empty when
    // it saw none.
    auto seen = trial.pagesSeen.find(plan.targetFiles.front());
    std::string bytes = seen == trial.pagesSeen.end() ? "" : seen->second.bytes;
    // A newline comes first when those bytes do not end in one, so the appended text starts a line
    // of its own.
    std::string start = bytes.empty() || bytes.back() == '\n' ? "" : "\n";
    auto candidates = tokenLines(bytes);
    for (const auto &[id, lines] : plan.addedByPage) {
        // Each token line the save adds goes in three times, so with one page line and one added
        // line the added one is three of four candidates.
        for (const auto &line : tokenLines(lines)) {
            // The line the save adds is the likelier one: an editor shows what Velto is about to write.
            candidates.insert(candidates.end(), 3, line);
        }
    }
    switch (choices.below(3)) {
    case 0:
        if (!candidates.empty()) {
            std::string line = choices.among(candidates);
            // The cut keeps at least nine characters from the start of the chosen line; it is also
            // returned, so the ledger can count that cut line.
            std::string cut = line.substr(0, std::size_t{9} + choices.below(line.size() - 9));
            return {start + cut, cut};
        }
        [[fallthrough]];
    case 1:
        // A fresh token from the ledger's counter, followed by a text holding a Latin-1 byte that
        // is not UTF-8; this case never has a cut line.
        return {start + tokenText(trial.ledger.nextToken++) + " rendez-vous caf\xe9 9h\n", std::nullopt};
    default:
        // A new line that ends without its newline half the time.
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
    // A run that drew neither kill nor append is killed before the exchange, so every run here
    // injects a fault.
    if (arguments.empty()) {
        arguments.push_back("--kill-before-exchange");
    }
    std::string shown;
    for (const auto &argument : arguments) {
        // Arguments holding a newline or the Latin-1 byte are shown as JSON strings, escaped to
        // ASCII with invalid UTF-8 replaced, so the note stays on one line.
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
        Json answer = lastJsonLine(run.output);
        bool refused = !answer.value("pagesNotSaved", Json::array()).empty();
        // The appended text is required when the run was killed, or when it ended with 0 or 1 and
        // no page in pagesNotSaved; a refused page leaves it out of the ledger.
        if (run.killed || ((run.exitStatus == 0 || run.exitStatus == 1) && !refused)) {
            trial.require(appended->text);
            if (appended->cutLine) {
                // A cut line is also counted in requiredCutLines, beside what require records.
                ++trial.ledger.requiredCutLines[*appended->cutLine];
            }
        }
        // The file is marked as touched by the other program whether or not its text was required.
        trial.step.touchedByOther.insert(plan.targetFiles.front());
    }
    // With an append the failure is excused, as the other program changed the file during the
    // save.
    acknowledge(trial, plan, run.exitStatus, run.killed, run.output, run.errorOutput, appended.has_value());
}

/// A save that waits after its load (stopped there) while another writer or another program acts, then goes on.
void saveAfterOthersAct(Trial &trial, Choices &choices, const PlannedSave &plan, bool anotherWriter) {
    auto arguments = writeArguments(trial);
    // The driver prints its pause notice on standard error and waits 200 ms after its load, long
    // enough to be stopped.
    arguments.insert(arguments.end(), {"--pause-ms", "200"});
    Process process(trial.driverCommand(arguments), {}, plan.operations.dump(), trial.scratchStem());
    ++trial.figures.writerRuns;
    // When the notice comes, the driver is sent SIGSTOP and given up to five seconds to show as
    // stopped; when it never comes, the others act while the driver runs on.
    if (process.waitForErrorText("paused before the save", processTimeout)) {
        process.signal(SIGSTOP);
        process.waitUntilStoppedOrEnded(std::chrono::seconds(5));
    }
    if (anotherWriter) {
        // The second writer plans from the library as it is now; its released text is given up
        // before its plain save, as in writerSaves.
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
        // The target is one of this save's own files when it has any; otherProgramActs falls back
        // to any page file otherwise.
        auto target = plan.targetFiles.empty() ? std::nullopt : std::optional(choices.among(plan.targetFiles));
        otherProgramActs(trial, choices, choices.among(actions), target);
    }
    // Resumed whether or not the stop took hold.
    process.resume();
    auto state = process.waitUntilStoppedOrEnded(processTimeout);
    // Anything but an exit within the timeout, a process still stopped included, is a save that
    // did not end.
    if (state != Process::State::exited) {
        trial.step.wholeSaveFailures.push_back(plan.description + ": did not end within a minute");
        return;
    }
    // failureExcused is false: a save paused after its load must still cope with what changed
    // meanwhile.
    acknowledge(trial, plan, *process.exitStatus(), process.wasKilled(), process.output(), process.errorOutput(),
                false);
}

/// A save stopped at a counted call while another program acts on one of its files, then goes on.
void saveStoppedForOther(Trial &trial, Choices &choices, const PlannedSave &plan) {
    // The stop falls on the counted call named by VELTO_TORTURE_STOP_AT, which the shim reads.
    std::string stopAt = std::to_string(1 + choices.below(40));
    trial.note("    stopped at call " + stopAt);
    Process process(trial.driverCommand(writeArguments(trial)),
                    trial.shimEnvironment({{"VELTO_TORTURE_STOP_AT", stopAt}}), plan.operations.dump(),
                    trial.scratchStem());
    ++trial.figures.writerRuns;
    auto state = process.waitUntilStoppedOrEnded(processTimeout);
    std::optional<std::string> heldFile;
    // Only a driver that reached the call and stopped lets the other program act; one that exited
    // first is just acknowledged.
    if (state == Process::State::stopped) {
        static const std::vector<OtherAction> actions = {
            OtherAction::append,   OtherAction::append,   OtherAction::rewrite,    OtherAction::holdOpen,
            OtherAction::holdOpen, OtherAction::oddEntry, OtherAction::changeMode, OtherAction::moveFolderOut};
        auto target = plan.targetFiles.empty() ? std::nullopt : std::optional(choices.among(plan.targetFiles));
        auto action = choices.among(actions);
        otherProgramActs(trial, choices, action, target);
        trial.step.changedDuringSave = true;
        // After a holdOpen that opened something, the newest held descriptor is remembered, to be
        // written through once the save ends.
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
    // Failures are excused here, since the other program acted in the middle of the save.
    acknowledge(trial, plan, *process.exitStatus(), process.wasKilled(), process.output(), process.errorOutput(), true);
    if (heldFile) {
        // The program that opened the file before the save writes its line now, as `exec 3>>a.md; …; echo >&3`.
        otherProgramActs(trial, choices, OtherAction::writeHeld, heldFile);
    }
}

// ---- Another program ----------------------------------------------------------------------------------------

void appendTo(Trial &trial, Choices &choices, const std::string &file) {
    fs::path path = trial.folders.pages / file;
    // The bytes read now decide whether a newline must come first and which lines may be repeated.
    std::string bytes = fileBytes(path);
    std::string start = bytes.empty() || bytes.back() == '\n' ? "" : "\n";
    auto candidates = tokenLines(bytes);
    std::string text;
    std::string how;
    // Of four cases, 0 repeats a token line (falling into case 1 when there is none), 1 adds a
    // line with no newline, and 2 and 3 add a whole line.
    switch (choices.below(4)) {
    case 0:
        if (!candidates.empty()) {
            // A line the page holds already, once more: a repeated line counts twice.
            text = start + choices.among(candidates) + "\n";
            how = "a repeated line";
            break;
        }
        [[fallthrough]];
    case 1:
        text = start + trial.newLine(choices);
        how = "a line without a line break";
        break;
    default:
        text = start + trial.newLine(choices) + "\n";
        how = "a line";
        break;
    }
    if (appendBytes(path, text)) {
        // The whole appended text is required, and the file marked, only when every byte was
        // written.
        trial.require(text);
        trial.step.touchedByOther.insert(file);
        trial.note("    other program appends " + how + " to " + file);
    }
}

void rewriteAtomically(Trial &trial, Choices &choices, const std::string &file) {
    fs::path path = trial.folders.pages / file;
    std::string bytes = fileBytes(path);
    std::string line = trial.newLine(choices);
    // The file's current bytes, a newline when they lack one, then the new line; only that new
    // line is required here.
    std::string rewritten = bytes + (bytes.empty() || bytes.back() == '\n' ? "" : "\n") + line + "\n";
    if (writeAtomically(path, rewritten)) {
        trial.require(line);
        trial.step.touchedByOther.insert(file);
        trial.note("    other program rewrites " + file + " through a temporary");
    }
}

void saveBack(Trial &trial, Choices &choices) {
    if (trial.ledger.editorBuffers.empty()) {
        return;
    }
    // A buffer is picked by its position in the map of editor buffers, which is keyed by page
    // file.
    auto buffer = std::next(trial.ledger.editorBuffers.begin(),
                            static_cast<long>(choices.below(trial.ledger.editorBuffers.size())));
    fs::path path = trial.folders.pages / buffer->first;
    std::string line = trial.newLine(choices);
    std::string text =
        buffer->second + (buffer->second.empty() || buffer->second.back() == '\n' ? "" : "\n") + line + "\n";
    // Lines the editor's old text lacks are taken out by the save-back: that is the other program's choice.
    std::string before = isRegularFile(path) ? fileBytes(path) : "";
    // In place keeps the file's inode; through a temporary the name gets a new file.
    bool atomic = choices.oneIn(2);
    bool written = atomic ? writeAtomically(path, text) : writeInPlace(path, text);
    if (written) {
        // All the file held before is released; then each token of the saved text is required at
        // least as often as it appears there, keeping any higher count already required.
        trial.release(before);
        for (const auto &[token, count] : tokenCounts(text)) {
            trial.ledger.required[token] = std::max(trial.ledger.required[token], count);
        }
        trial.step.touchedByOther.insert(buffer->first);
        trial.note("    editor saves back " + buffer->first + (atomic ? " through a temporary" : " in place"));
    }
    // The buffer is dropped whether or not the write worked, so each opened buffer is saved back
    // at most once.
    trial.ledger.editorBuffers.erase(buffer);
}

void holdOpen(Trial &trial, const std::string &file) {
    // The descriptor stays in the ledger until writeHeld writes through it or heal closes it; with
    // O_APPEND its write lands at whatever the end is by then.
    int fd = ::open((trial.folders.pages / file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        trial.ledger.openForWriting.push_back({fd, file});
        trial.note("    other program opens " + file + " for writing");
    }
}

void writeHeld(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    auto &open = trial.ledger.openForWriting;
    if (open.empty()) {
        return;
    }
    // A random held descriptor, unless one was opened on the target, which then wins (the last
    // such one).
    auto held = open.begin() + static_cast<long>(choices.below(open.size()));
    for (auto candidate = open.begin(); candidate != open.end(); ++candidate) {
        if (target && candidate->relativePath == *target) {
            held = candidate;
        }
    }
    struct stat status {};
    std::string start;
    char last = '\n';
    // fstat and pread read the last byte through the descriptor, whose file may no longer be the
    // one at the page's name; a newline goes first only when that byte is not one.
    if (::fstat(held->descriptor, &status) == 0 && status.st_size > 0 &&
        ::pread(held->descriptor, &last, 1, status.st_size - 1) == 1 && last != '\n') {
        start = "\n";
    }
    std::string text = start + trial.newLine(choices) + "\n";
    if (::write(held->descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
        trial.require(text);
        trial.note("    other program writes a line to " + held->relativePath + ", open since before");
    }
    // Marked touched, closed and dropped even when the write fell short.
    trial.step.touchedByOther.insert(held->relativePath);
    ::close(held->descriptor);
    open.erase(held);
}

/// Latin-1 of a UTF-8 text whose every character has one; nothing for any other text.
std::optional<std::string> latin1Of(const std::string &text) {
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        auto byte = static_cast<unsigned char>(text[index]);
        // Bytes below 0x80 pass; a pair led by 0xC2 or 0xC3 becomes one byte, e.g. C2 A0 gives (2
        // << 6) | 0x20 = A0; any other leading byte, or a lead at the very end, means no Latin-1
        // form.
        if (byte < 0x80) {
            result += text[index];
        } else if ((byte == 0xC2 || byte == 0xC3) && index + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[++index]);
            result += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return result;
}

bool isUtf8(const std::string &text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto byte = static_cast<unsigned char>(text[index]);
        // The leading byte's high bits give the length: 110 for two, 1110 for three, 11110 for
        // four; a stray continuation byte or a higher byte gives 0 and fails.
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || index + length > text.size()) {
            return false;
        }
        for (std::size_t next = 1; next < length; ++next) {
            // Each following byte must have the form 10xxxxxx.
            if ((static_cast<unsigned char>(text[index + next]) >> 6) != 0x2) {
                return false;
            }
        }
        index += length;
    }
    return true;
}

std::string utf8Of(const std::string &latin1) {
    std::string result;
    for (char character : latin1) {
        auto byte = static_cast<unsigned char>(character);
        // Each byte from 0x80 up becomes two, A0 becoming C2 A0, the reverse of latin1Of.
        if (byte < 0x80) {
            result += character;
        } else {
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

void convertToLatin1(Trial &trial, const std::string &file) {
    fs::path path = trial.folders.pages / file;
    auto converted = latin1Of(fileBytes(path));
    // A file with any character outside Latin-1 is left as it is and not recorded.
    if (converted && writeInPlace(path, *converted)) {
        trial.ledger.latin1Files.insert(file);
        trial.step.touchedByOther.insert(file);
        trial.note("    other program converts " + file + " to Latin-1");
    }
}

void convertBackToUtf8(Trial &trial, Choices &choices) {
    if (trial.ledger.latin1Files.empty()) {
        return;
    }
    auto file =
        *std::next(trial.ledger.latin1Files.begin(), static_cast<long>(choices.below(trial.ledger.latin1Files.size())));
    // The file leaves the set before the write, so a missing file or failed write is not tried
    // again.
    trial.ledger.latin1Files.erase(file);
    fs::path path = trial.folders.pages / file;
    if (isRegularFile(path) && writeInPlace(path, utf8Of(fileBytes(path)))) {
        trial.step.touchedByOther.insert(file);
        trial.note("    other program converts " + file + " back to UTF-8");
    }
}

void changeMode(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    // A folder is chosen only without a target, one time in three, and only when one exists.
    bool ofFolder = !target && choices.oneIn(3) && !trial.foldersOnDisk().empty();
    std::optional<std::string> entry =
        ofFolder ? std::optional(choices.among(trial.foldersOnDisk())) : chooseFile(trial, choices, target);
    if (!entry) {
        return;
    }
    // 0600 is listed twice among the file modes; the folder modes set or clear the search bit
    // together with read and write.
    static const std::vector<mode_t> fileModes = {0000, 0444, 0644, 0600, 0600};
    static const std::vector<mode_t> folderModes = {0000, 0555, 0755, 0700};
    mode_t mode = choices.among(ofFolder ? folderModes : fileModes);
    fs::path path = trial.folders.pages / *entry;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return;
    }
    // try_emplace keeps the mode from an entry's first change, so heal restores the mode it had
    // before any change this trial made, however many followed.
    trial.ledger.changedModes.try_emplace(*entry, status.st_mode & 07777);
    if (::chmod(path.c_str(), mode) == 0) {
        trial.step.touchedByOther.insert(*entry);
        char octal[16];
        std::snprintf(octal, sizeof octal, "%04o", mode);
        trial.note(std::string("    other program makes ") + *entry + " " + octal);
    }
}

/// Puts an odd entry at the name, after setting aside what was there (the user's, so it counts).
void putOddEntry(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    // A folder takes the odd entry only without a target, one time in four, and only when one
    // exists.
    bool atFolder = !target && choices.oneIn(4) && !trial.foldersOnDisk().empty();
    std::optional<std::string> entry =
        atFolder ? std::optional(choices.among(trial.foldersOnDisk())) : chooseFile(trial, choices, target);
    if (!entry) {
        return;
    }
    fs::path path = trial.folders.pages / *entry;
    fs::path aside = trial.folders.held / trial.uniqueName("set-aside");
    // The old entry is renamed into the held folder first; when that fails, nothing is put at the
    // name.
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        return;
    }
    std::vector<std::string> others;
    for (const auto &file : trial.pageFilesOnDisk()) {
        // Other top-level regular page files are what the page links in the default case lead to.
        if (file != *entry && file.find('/') == std::string::npos && isRegularFile(trial.folders.pages / file)) {
            others.push_back(file);
        }
    }
    // How many folders the entry lies beneath, for a link that climbs out and back in.
    std::string up;
    // One ../ per slash: Notes/a.md gives ../, so up followed by a top-level name, read from
    // inside Notes, reaches that page.
    for (char character : *entry) {
        if (character == '/') {
            up += "../";
        }
    }
    std::string kind;
    std::error_code error;
    // Ten cases: 0 a directory, 1 a named pipe, 2 a socket, 3 to 6 links out of the folder,
    // dangling or in a loop, and 7 to 9 a link to another page.
    switch (choices.below(10)) {
    case 0:
        kind = "directory";
        fs::create_directory(path, error);
        break;
    case 1:
        kind = "named pipe";
        ::mkfifo(path.c_str(), 0644);
        break;
    case 2: {
        kind = "socket";
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // bind makes the socket file only when the path fits sun_path; the descriptor is closed
        // either way, and the socket file stays at the name.
        if (fd >= 0 && std::string(path).size() < sizeof address.sun_path) {
            ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        // When no socket file came to be, a named pipe takes its place.
        if (!fs::exists(fs::symlink_status(path, error))) {
            kind = "named pipe";
            ::mkfifo(path.c_str(), 0644);
        }
        break;
    }
    case 3:
        kind = "link to a folder outside";
        fs::create_directory_symlink(trial.folders.outside / "Folder", path, error);
        break;
    case 4:
        kind = "dangling link";
        fs::create_symlink(trial.folders.outside / "nothing-here.md", path, error);
        break;
    case 5:
        kind = "link in a loop";
        // A link whose target is its own name, so resolving it loops.
        fs::create_symlink(path.filename(), path, error);
        break;
    case 6:
        kind = "link to a file outside";
        // Relative to the entry's folder: up climbs back to the pages folder, and the extra ../
        // leaves it for Outside/target.md at the level above.
        fs::create_symlink("../" + up + "Outside/target.md", path, error);
        break;
    default:
        if (others.empty()) {
            kind = "dangling link";
            fs::create_symlink("missing.md", path, error);
            break;
        }
        std::string other = choices.among(others);
        switch (choices.below(3)) {
        case 0:
            kind = "link to the page " + other;
            fs::create_symlink(up + other, path, error);
            break;
        case 1:
            kind = "absolute link to the page " + other;
            fs::create_symlink(trial.folders.pages / other, path, error);
            break;
        default:
            kind = "link through .. to the page " + other;
            // Climbs out of the pages folder and back in through the folder name Pages.
            fs::create_symlink(up + "../Pages/" + other, path, error);
            break;
        }
    }
    // Recorded with where the original went, so heal can take the odd entry away and put the
    // original back.
    trial.ledger.oddEntries.push_back({*entry, kind, aside});
    trial.step.touchedByOther.insert(*entry);
    trial.noteOutsideChangedByTest();
    trial.note("    other program puts a " + kind + " at " + *entry);
}

void moveFolderOut(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    std::string folder;
    // A target inside a folder names its top-level folder; otherwise a random folder on disk is
    // taken.
    if (target && target->find('/') != std::string::npos) {
        folder = target->substr(0, target->find('/'));
    } else if (!trial.foldersOnDisk().empty()) {
        folder = choices.among(trial.foldersOnDisk());
    } else {
        return;
    }
    fs::path path = trial.folders.pages / folder;
    fs::path moved = trial.folders.held / trial.uniqueName("moved-out");
    std::error_code error;
    // Only a real directory is moved; a link or anything else at the name is left as it is.
    if (fs::symlink_status(path, error).type() != fs::file_type::directory ||
        ::rename(path.c_str(), moved.c_str()) != 0) {
        return;
    }
    // A directory link at the old name points to the moved folder in held, so paths through the
    // old name still reach the same files.
    fs::create_directory_symlink(moved, path, error);
    trial.ledger.oddEntries.push_back({folder, "link to the folder moved out", moved});
    trial.noteOutsideChangedByTest();
    trial.note("    other program moves " + folder + " out and links it back");
}

void createFile(Trial &trial, Choices &choices) {
    bool inFolder = choices.oneIn(2);
    // Inside Notes half the time; the note is written only when its unique name is still free.
    std::string name = (inFolder ? "Notes/" : "") + trial.uniqueName("note") + ".md";
    std::error_code error;
    if (inFolder) {
        fs::create_directory(trial.folders.pages / "Notes", error);
    }
    std::string text = "# A note\n" + trial.newLine(choices) + "\n";
    if (writeNewFile(trial.folders.pages / name, text)) {
        trial.require(text);
        trial.note("    other program makes " + name);
    }
}

void damageMetadata(Trial &trial, Choices &choices) {
    std::vector<std::string> files;
    for (const auto &[path, entry] : trial.pagesSeen) {
        // Only regular files under .velto/, as the trial last saw them, and never a lock file.
        if (path.starts_with(".velto/") && entry.type == fs::file_type::regular && !path.ends_with(".lock")) {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        return;
    }
    std::string file = choices.among(files);
    fs::path path = trial.folders.pages / file;
    std::string bytes = fileBytes(path);
    // Either the first half of the file's bytes, or a fixed text that does not parse as JSON.
    std::string damaged = choices.oneIn(2) ? bytes.substr(0, bytes.size() / 2) : "{\"not\": [the manifest";
    if (writeInPlace(path, damaged)) {
        // Once set, whole-save, recovery and copy failures are not reported until a recovery
        // succeeds.
        trial.ledger.metadataDamaged = true;
        trial.note("    other program damages " + file);
    }
}

/// Time passes, as between one launch and the next: what killed saves left beside the pages becomes as old as the
/// library waits for before it judges such a file (a write under way renames its file within moments).
void makeLeftoversOld(Trial &trial) {
    // Ten minutes back, in whole seconds, set as both the access and the modification time.
    auto longAgo = std::chrono::system_clock::now() - std::chrono::minutes(10);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longAgo.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const auto &[path, entry] : viewOfFolder(trial.folders.pages)) {
        // Only hidden regular files with .tmp- or .aside- in their path; AT_SYMLINK_NOFOLLOW keeps
        // a link's target from being touched.
        if (entry.type == fs::file_type::regular && isHidden(path) &&
            (path.find(".tmp-") != std::string::npos || path.find(".aside-") != std::string::npos)) {
            ::utimensat(AT_FDCWD, (trial.folders.pages / path).c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
}

} // namespace

void startLibrary(Trial &trial) {
    std::error_code error;
    for (const auto &folder :
         {trial.folders.pages, trial.folders.outside, trial.folders.held, trial.folders.copies, trial.folders.scratch,
          trial.folders.pages / "Notes", trial.folders.outside / "Folder"}) {
        // Existing folders are kept, and any error lands in the error code instead of throwing.
        fs::create_directories(folder, error);
    }
    // The sentinel tree: what links lead to, and what no save may ever change.
    writeInPlace(trial.folders.outside / "target.md", "# Outside\nOutside line\n");
    writeInPlace(trial.folders.outside / "Folder" / "inside.md", "# Folder outside\nLine outside\n");
    writeInPlace(trial.folders.outside / "notes.txt", "nothing to see\n");
    // Choices built from 1 serve the starting lines, apart from the trial's own choices.
    Choices choices(1);
    for (int note = 1; note <= 2; ++note) {
        std::string text = "# Note " + std::to_string(note) + "\n" + trial.newLine(choices) + "\n";
        // The two notes are written as another program's files and required before the writer's
        // first save.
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
    // All three page texts go as newPages in one plain save; acknowledge requires each one whose
    // ID comes back in newPageIDs.
    plan.operations["newPages"] = plan.newPageTexts;
    trial.note("start: a writer makes the library of three pages beside two notes of another program");
    runPlainSave(trial, plan);
    trial.noteOutsideChangedByTest();
}

void writerSaves(Trial &trial, Choices &choices, WriterEdit edit, WriterTiming timing) {
    // When the chosen edit fits nothing, append and then create are tried; create always returns a
    // plan, so plan is set below.
    auto plan = planSave(trial, choices, edit);
    if (!plan) {
        // Nothing fits this edit in the library as it is: the writer adds a line instead, or makes a page.
        plan = planSave(trial, choices, WriterEdit::append);
        if (!plan) {
            plan = planSave(trial, choices, WriterEdit::create);
        }
    }
    trial.note("  a writer " + plan->description);
    // The text the save takes out is released before the run, whatever then happens to the run.
    trial.release(plan->released);
    switch (timing) {
    case WriterTiming::plain:
        runPlainSave(trial, *plan);
        return;
    case WriterTiming::killedAtCall: {
        std::string call = std::to_string(1 + choices.below(60));
        trial.note("    killed at call " + call);
        // The shim kills the driver at the counted call named by VELTO_TORTURE_KILL_AT.
        runPlainSave(trial, *plan, {}, {{"VELTO_TORTURE_KILL_AT", call}});
        return;
    }
    case WriterTiming::failingCall: {
        std::string call = std::to_string(1 + choices.below(60));
        // Half the failing calls report a full disk and half an I/O error; the last argument
        // excuses the failure.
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
    // On a non-zero exit the whole error output is noted.
    trial.note("    exit " + std::to_string(run.exitStatus) + (run.exitStatus == 0 ? "" : ": " + run.errorOutput));
    if (run.exitStatus == 0) {
        // A successful recovery clears the damaged-metadata mark, so later failures count again.
        trial.ledger.metadataDamaged = false;
        // What a recovery writes, it reports: every page it holds is listed.
        Json answer = lastJsonLine(run.output);
        for (const auto &id : answer.value("pageIDs", Json::array())) {
            trial.ledger.reportedCopyIDs.insert(id.get<std::string>());
        }
        // A marker entry, not a real path, in this step's reported copy paths.
        trial.step.reportedCopyPaths.insert("*recovery*");
    } else if (!trial.ledger.metadataDamaged) {
        trial.step.wholeSaveFailures.push_back("recovery → exit " + std::to_string(run.exitStatus) + ": " +
                                               run.errorOutput.substr(0, 300));
    }
}

void writerCopies(Trial &trial) {
    // Each copy goes to a new uniquely named folder under copies, made before the run.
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
        // Keys are Copies/<folder>/<path>; they are recorded before the status is checked, so even
        // a failed copy's files are held to staying as they are.
        trial.outsideSeen["Copies/" + destination.filename().string() + "/" + path] = entry;
    }
    if (run.exitStatus == 0) {
        // Every line of every page the source loads with is in the copy.
        std::map<std::string, int> copied;
        // For each token, the highest count found in any single copied file is kept, not the sum
        // over files.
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
                // A token a page holds twice needs some copied file holding it at least twice;
                // each shortfall adds one failure.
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

void otherProgramActs(Trial &trial, Choices &choices, OtherAction action, const std::optional<std::string> &target) {
    ++trial.figures.otherProgramActions;
    // The lambda picks a file only in the cases that call it, so other actions draw no choice for
    // one.
    auto file = [&] { return chooseFile(trial, choices, target); };
    switch (action) {
    case OtherAction::append:
        if (auto chosen = file()) {
            appendTo(trial, choices, *chosen);
        }
        return;
    case OtherAction::rewrite:
        if (auto chosen = file()) {
            rewriteAtomically(trial, choices, *chosen);
        }
        return;
    case OtherAction::openInEditor:
        if (auto chosen = file()) {
            trial.ledger.editorBuffers[*chosen] = fileBytes(trial.folders.pages / *chosen);
            trial.note("    an editor opens " + *chosen);
        }
        return;
    case OtherAction::saveBack:
        saveBack(trial, choices);
        return;
    case OtherAction::holdOpen:
        if (auto chosen = file()) {
            holdOpen(trial, *chosen);
        }
        return;
    case OtherAction::writeHeld:
        writeHeld(trial, choices, target);
        return;
    case OtherAction::toLatin1:
        if (auto chosen = file()) {
            convertToLatin1(trial, *chosen);
        }
        return;
    case OtherAction::backToUtf8:
        convertBackToUtf8(trial, choices);
        return;
    case OtherAction::changeMode:
        changeMode(trial, choices, target);
        return;
    case OtherAction::oddEntry:
        putOddEntry(trial, choices, target);
        return;
    case OtherAction::moveFolderOut:
        moveFolderOut(trial, choices, target);
        return;
    case OtherAction::createFile:
        createFile(trial, choices);
        return;
    case OtherAction::damageMetadata:
        damageMetadata(trial, choices);
        return;
    }
}

void heal(Trial &trial) {
    trial.note("heal: odd entries go, what they replaced comes back, permissions and encodings as they were");
    // Held descriptors are closed without writing, so their lines are never required.
    for (auto &open : trial.ledger.openForWriting) {
        ::close(open.descriptor);
    }
    trial.ledger.openForWriting.clear();
    trial.ledger.editorBuffers.clear();
    // Permissions first, so that every entry can be moved, and again once the originals are back at their names.
    // A link at a name is never followed: what it leads to is not the folder's.
    // What the heal itself changes is another program's doing, not Velto's.
    auto restoreModes = [&] {
        for (const auto &[path, mode] : trial.ledger.changedModes) {
            ::fchmodat(AT_FDCWD, (trial.folders.pages / path).c_str(), mode, AT_SYMLINK_NOFOLLOW);
            trial.step.touchedByOther.insert(path);
        }
    };
    restoreModes();
    std::error_code error;
    // Odd entries are undone newest first, in reverse of the order they were put in the ledger.
    for (auto odd = trial.ledger.oddEntries.rbegin(); odd != trial.ledger.oddEntries.rend(); ++odd) {
        fs::path path = trial.folders.pages / odd->relativePath;
        // The odd entry goes aside too: a save may have written into a directory put at a page's name.
        auto status = fs::symlink_status(path, error);
        // Any entry at the name except the moved-folder link is set aside into held; that link,
        // being a symlink, is removed instead.
        if (fs::exists(status) && odd->kind != "link to the folder moved out") {
            fs::rename(path, trial.folders.held / trial.uniqueName("odd-entry"), error);
        } else if (status.type() == fs::file_type::symlink) {
            fs::remove(path, error);
        }
        // Nothing goes back when there was no original or it is no longer in held.
        if (!odd->original || !fs::exists(fs::symlink_status(*odd->original, error))) {
            continue;
        }
        if (fs::exists(fs::symlink_status(path, error))) {
            // Something took the name meanwhile: what was set aside comes back beside it.
            path = trial.folders.pages / (odd->relativePath + "." + trial.uniqueName("back") + ".md");
        }
        fs::create_directories(path.parent_path(), error);
        fs::rename(*odd->original, path, error);
        // The name the original came back under is marked touched, relative to the pages folder.
        trial.step.touchedByOther.insert(fs::relative(path, trial.folders.pages).string());
    }
    trial.ledger.oddEntries.clear();
    // Modes are set again, now that the originals are back at their names, and then the record is
    // cleared.
    restoreModes();
    trial.ledger.changedModes.clear();
    // Every page file that is not UTF-8 was made so by another program (converted, or appended to in Latin-1): it
    // is converted back, as the user would once told.
    for (const auto &[path, entry] : viewOfFolder(trial.folders.pages)) {
        // Only visible regular .md files that fail isUtf8; each is read as Latin-1 and rewritten
        // as UTF-8.
        if (entry.type == fs::file_type::regular && !isHidden(path) && path.ends_with(".md") && !isUtf8(entry.bytes)) {
            writeInPlace(trial.folders.pages / path, utf8Of(entry.bytes));
            trial.step.touchedByOther.insert(path);
        }
    }
    trial.ledger.latin1Files.clear();
    makeLeftoversOld(trial);
    trial.noteOutsideChangedByTest();
    auto load = runToEnd(trial.driverCommand({"load", trial.folders.pages.string()}), {}, "", trial.scratchStem(),
                         processTimeout);
    // A load whose answer does not say outcome loaded is followed by a recovery.
    if (lastJsonLine(load.output).value("outcome", "") != "loaded") {
        writerRecovers(trial);
    }
    // A save with no operations: the writer saves the library just as it loads.
    PlannedSave save;
    save.description = "saves once more";
    trial.note("  a writer saves once more");
    runPlainSave(trial, save);
}

} // namespace velto::torture
