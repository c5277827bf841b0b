#include "Invariants.h"

#include <algorithm>
#include <cctype>

namespace velto::torture {

namespace fs = std::filesystem;

namespace {

constexpr auto loadTimeout = std::chrono::seconds(60);

std::string capitals(std::string text) {
    for (auto &character : text) {
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    return text;
}

std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

bool isLibraryOwn(const std::string &path) {
    return path == ".velto" || path.starts_with(".velto/");
}

/// One check made: counted, and its finding, when there is one, becomes the step's violation.
class Checker {
public:
    explicit Checker(Trial &trial)
        : trial_(trial) {}

    void check(int invariant, const std::vector<std::string> &findings) {
        ++trial_.figures.invariantsChecked;
        if (!violation_ && !findings.empty()) {
            std::string what;
            for (std::size_t index = 0; index < findings.size() && index < 5; ++index) {
                what += (index == 0 ? "" : "; ") + findings[index];
            }
            if (findings.size() > 5) {
                what += "; and " + std::to_string(findings.size() - 5) + " more";
            }
            violation_ = Violation{invariant, what};
        }
    }

    std::optional<Violation> violation() const { return violation_; }

private:
    Trial &trial_;
    std::optional<Violation> violation_;
};

struct CheckLoad {
    std::optional<Json> answer; // nothing when the driver did not answer in time
    std::string errors;
};

CheckLoad loadTheLibrary(Trial &trial) {
    auto run =
        runToEnd(trial.driverCommand({"load", trial.folders.pages.string()}), {}, "", trial.scratchStem(), loadTimeout);
    CheckLoad load;
    load.errors = run.errorOutput;
    if (run.timedOut) {
        return load;
    }
    try {
        load.answer = decodeJSON(run.output);
    } catch (const std::exception &) {
        load.answer = Json::object({{"outcome", "no answer"}, {"exit", run.exitStatus}});
    }
    return load;
}

/// Invariant 2 for the load: it succeeds, and names every odd entry at a page file's name.
std::vector<std::string> loadFindings(const Trial &trial, const CheckLoad &load) {
    if (!load.answer) {
        return {"the load did not end within a minute"};
    }
    std::string outcome = load.answer->value("outcome", "");
    if (outcome != "loaded") {
        if (trial.ledger.metadataDamaged) {
            return {};
        }
        return {"the load failed: " + load.answer->dump() + " " + load.errors.substr(0, 300)};
    }
    std::set<std::string> named;
    for (const auto &file : load.answer->value("unreadableFiles", Json::array())) {
        named.insert(file.value("relativePath", ""));
    }
    // Only an entry where a page is recorded is an odd entry of the library's: a folder named like a page file where
    // no page is (the file of a page deleted before, left while another program held it open) may be a folder of
    // pages.
    std::set<std::string> recorded;
    for (const auto &page : load.answer->value("pages", Json::array())) {
        recorded.insert(page.value("relativeFilePath", ""));
    }
    std::vector<std::string> findings;
    const auto &odds = trial.ledger.oddEntries;
    for (auto odd = odds.begin(); odd != odds.end(); ++odd) {
        // Another entry put at the same name later took this one's place (it went aside, as the user's).
        bool superseded = std::any_of(odd + 1, odds.end(),
                                      [&](const OddEntry &later) { return later.relativePath == odd->relativePath; });
        if (superseded) {
            continue;
        }
        bool leadsToAPage = odd->kind.find("to the page") != std::string::npos;
        // An editor may have saved a file over the entry since, and the page of that file may have been deleted:
        // then there is no odd entry left to name.
        std::error_code error;
        auto type = fs::symlink_status(trial.folders.pages / odd->relativePath, error).type();
        bool gone = type == fs::file_type::regular || type == fs::file_type::not_found;
        if (odd->relativePath.ends_with(".md") && recorded.contains(odd->relativePath) && !leadsToAPage && !gone &&
            !named.contains(odd->relativePath)) {
            findings.push_back("the " + odd->kind + " at " + odd->relativePath + " is not named by the load");
        }
    }
    return findings;
}

/// A conflict copy or recovered page: the page it copies, and its own identifier in capitals.
struct CopyFile {
    std::string original;
    std::string id;
};

/// The regular files that are conflict copies or recovered pages, by path.
std::map<std::string, CopyFile> copiesIn(const FolderView &view) {
    std::map<std::string, CopyFile> copies;
    for (const auto &[path, entry] : view) {
        // A hidden file is a write under way or left behind, not a copy anyone was shown.
        if (entry.type == fs::file_type::regular && !isHidden(path)) {
            auto identity = pageFileIdentity(entry.bytes);
            if (identity.conflictOf) {
                copies[path] = {*identity.conflictOf, capitals(identity.pageID.value_or(""))};
            }
        }
    }
    return copies;
}

/// Invariant 5 for a step: the copies that appeared were reported by its saves (a killed save could not report).
std::vector<std::string> unreportedCopies(const Trial &trial, const FolderView &before, const FolderView &after) {
    std::vector<std::string> findings;
    auto earlier = copiesIn(before);
    for (const auto &[path, copy] : copiesIn(after)) {
        // A save names the copy by its identifier; the path it gives may leave out the folder the copy lies in.
        bool reported = trial.step.reportedCopyPaths.contains(path) || trial.step.reportedCopyIDs.contains(copy.id);
        if (earlier.contains(path) || reported || trial.step.writerKilled ||
            trial.step.reportedCopyPaths.contains("*recovery*") || trial.step.touchedByOther.contains(path)) {
            continue;
        }
        findings.push_back("the copy " + path + " of " + copy.original + " was reported by no save");
    }
    return findings;
}

/// Invariant 5 for a load: a copy it made is one of the pages it lists.
std::vector<std::string> copiesTheLoadDidNotList(const CheckLoad &load, const FolderView &before,
                                                 const FolderView &after) {
    std::vector<std::string> findings;
    if (!load.answer) {
        return findings;
    }
    std::set<std::string> listed;
    for (const auto &page : load.answer->value("pages", Json::array())) {
        listed.insert(page.value("relativeFilePath", ""));
        listed.insert(capitals(page.value("id", "")));
    }
    auto earlier = copiesIn(before);
    for (const auto &[path, copy] : copiesIn(after)) {
        if (!earlier.contains(path) && !listed.contains(path) && !listed.contains(copy.id)) {
            findings.push_back("the load made the copy " + path + " of " + copy.original + " and did not list it");
        }
    }
    return findings;
}

void notePageModes(Trial &trial, const FolderView &view) {
    for (const auto &[path, entry] : view) {
        if (entry.type == fs::file_type::regular && !isHidden(path)) {
            if (auto id = pageFileIdentity(entry.bytes).pageID) {
                trial.ledger.pageModes[capitals(*id)] = entry.permissions;
            }
        }
    }
}

FolderView outsideView(const Trial &trial) {
    FolderView view;
    for (const auto &folder : {trial.folders.outside, trial.folders.held, trial.folders.copies}) {
        for (auto &[path, entry] : viewOfFolder(folder)) {
            view[folder.filename().string() + "/" + path] = entry;
        }
    }
    return view;
}

std::optional<Violation> checkLibrary(Trial &trial, bool afterHeal, Checker &checker) {
    // What the step left, then what the check's own load changed: each is held to the rules on its own.
    FolderView afterStep = viewOfFolder(trial.folders.pages);
    auto stepMadeOpen =
        filesMoreOpenThanTheirPage(trial.pagesSeen, afterStep, trial.ledger.pageModes, trial.step.touchedByOther);
    auto stepUnreported = unreportedCopies(trial, trial.pagesSeen, afterStep);
    auto load = loadTheLibrary(trial);
    if (load.answer && load.answer->value("outcome", "") == "loaded") {
        trial.lastLoad = load.answer;
    }
    FolderView afterLoad = viewOfFolder(trial.folders.pages);
    FolderView outside = outsideView(trial);

    // The gravest first, so that a step that breaks several rules is reported by the one that matters most: a lost
    // line, a write outside, a page exposed, a library closed, a copy unreported.
    checker.check(1, missingLines(trial.ledger.required, afterLoad, outside, !afterHeal));
    checker.check(1, missingCutLines(trial.ledger.requiredCutLines, afterLoad, outside, !afterHeal));
    checker.check(3, changesOutside(trial.outsideSeen, outside, trial.step.movedOutDuringSave));
    checker.check(4, stepMadeOpen);
    checker.check(4, filesMoreOpenThanTheirPage(afterStep, afterLoad, trial.ledger.pageModes, {}));
    checker.check(2, trial.step.wholeSaveFailures);
    checker.check(2, loadFindings(trial, load));
    checker.check(5, stepUnreported);
    checker.check(5, copiesTheLoadDidNotList(load, afterStep, afterLoad));

    notePageModes(trial, afterLoad);
    trial.pagesSeen = afterLoad;
    trial.outsideSeen = outside;
    return checker.violation();
}

} // namespace

std::vector<std::string> missingLines(const std::map<std::string, int> &required, const FolderView &pages,
                                      const FolderView &setAside, bool countingHidden) {
    std::map<std::string, int> found;
    auto count = [&](const FolderView &view, bool isPagesFolder) {
        for (const auto &[path, entry] : view) {
            if (entry.type != fs::file_type::regular) {
                continue;
            }
            if (isPagesFolder && (isLibraryOwn(path) || (!countingHidden && isHidden(path)))) {
                continue;
            }
            // A line is kept where one file holds it as often as it was written; copies do not add up.
            for (const auto &[token, times] : tokenCounts(entry.bytes)) {
                found[token] = std::max(found[token], times);
            }
        }
    };
    count(pages, true);
    count(setAside, false);
    std::vector<std::string> findings;
    for (const auto &[token, times] : required) {
        if (times > 0 && found[token] < times) {
            findings.push_back("the line " + token + " is in no file" +
                               (found[token] == 0 ? ""
                                                  : " as often as written (" + std::to_string(found[token]) + " of " +
                                                        std::to_string(times) + ")"));
        }
    }
    return findings;
}

std::vector<std::string> missingCutLines(const std::map<std::string, int> &required, const FolderView &pages,
                                         const FolderView &setAside, bool countingHidden) {
    std::map<std::string, int> found;
    auto count = [&](const FolderView &view, bool isPagesFolder) {
        for (const auto &[path, entry] : view) {
            if (entry.type != fs::file_type::regular ||
                (isPagesFolder && (isLibraryOwn(path) || (!countingHidden && isHidden(path))))) {
                continue;
            }
            std::map<std::string, int> inFile;
            std::size_t start = 0;
            while (start < entry.bytes.size()) {
                std::size_t end = entry.bytes.find('\n', start);
                std::string line =
                    entry.bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (required.contains(line)) {
                    found[line] = std::max(found[line], ++inFile[line]);
                }
                start = end == std::string::npos ? entry.bytes.size() : end + 1;
            }
        }
    };
    count(pages, true);
    count(setAside, false);
    std::vector<std::string> findings;
    for (const auto &[line, times] : required) {
        if (found[line] < times) {
            findings.push_back("the line “" + line + "”, cut short by another program, is in no file");
        }
    }
    return findings;
}

std::vector<std::string> filesMoreOpenThanTheirPage(const FolderView &before, const FolderView &after,
                                                    const std::map<std::string, mode_t> &pageModes,
                                                    const std::set<std::string> &touchedByOther) {
    std::vector<std::string> findings;
    for (const auto &[path, entry] : after) {
        if (entry.type != fs::file_type::regular || isHidden(path) || !path.ends_with(".md") ||
            touchedByOther.contains(path)) {
            continue;
        }
        auto earlier = before.find(path);
        auto identity = pageFileIdentity(entry.bytes);
        std::optional<mode_t> origin;
        std::string from;
        if (earlier != before.end()) {
            if (earlier->second.type == fs::file_type::regular && earlier->second.inode != entry.inode) {
                origin = earlier->second.permissions;
                from = "the file it replaced";
            }
        } else if (identity.conflictOf && pageModes.contains(capitals(*identity.conflictOf))) {
            origin = pageModes.at(capitals(*identity.conflictOf));
            from = "its page " + *identity.conflictOf;
        } else if (identity.pageID && pageModes.contains(capitals(*identity.pageID))) {
            origin = pageModes.at(capitals(*identity.pageID));
            from = "its page's earlier file";
        }
        // The owner may always read and write a file of his own; what counts is who else may.
        if (origin && (entry.permissions & 077 & ~*origin) != 0) {
            findings.push_back(path + " is " + octal(entry.permissions) + ", made from " + from + " of " +
                               octal(*origin));
        }
    }
    return findings;
}

namespace {

/// Whether the entry at `path` (nothing where it is gone) is what a folder moved out while a save was stopped held
/// before that save: the save took back what it had written there before the move, as it must.
bool takenBackToBeforeTheSave(const std::string &path, const SeenEntry *entry,
                              const std::vector<FolderMovedOutDuringSave> &movedOutDuringSave) {
    for (const auto &folder : movedOutDuringSave) {
        if (!path.starts_with(folder.outsidePath + "/")) {
            continue;
        }
        auto before = folder.heldBeforeTheSave.find(path);
        if (entry == nullptr) {
            return before == folder.heldBeforeTheSave.end();
        }
        return before != folder.heldBeforeTheSave.end() && before->second == *entry;
    }
    return false;
}

} // namespace

std::vector<std::string> changesOutside(const FolderView &before, const FolderView &after,
                                        const std::vector<FolderMovedOutDuringSave> &movedOutDuringSave) {
    std::vector<std::string> findings;
    for (const auto &[path, entry] : after) {
        auto earlier = before.find(path);
        if (earlier != before.end() && earlier->second == entry) {
            continue;
        }
        if (takenBackToBeforeTheSave(path, &entry, movedOutDuringSave)) {
            continue;
        }
        findings.push_back(path + (earlier == before.end() ? " appeared outside the Pages folder"
                                                           : " changed outside the Pages folder"));
    }
    for (const auto &[path, entry] : before) {
        // A save's own temporary file, in a folder of pages another program moved out while the save wrote it, may
        // go with the rest of that save: the folder then holds what it held before the save.
        std::string name = std::filesystem::path(path).filename().string();
        bool savesOwnTemporary = name.starts_with(".") && name.find(".tmp-") != std::string::npos;
        if (!after.contains(path) && !savesOwnTemporary &&
            !takenBackToBeforeTheSave(path, nullptr, movedOutDuringSave)) {
            findings.push_back(path + " went from outside the Pages folder");
        }
    }
    return findings;
}

std::optional<Violation> checkAfterStep(Trial &trial) {
    Checker checker(trial);
    return checkLibrary(trial, false, checker);
}

std::optional<Violation> checkAfterHeal(Trial &trial, const std::vector<LoadedPage> &pagesBeforeHeal) {
    Checker checker(trial);
    checkLibrary(trial, true, checker);
    std::vector<std::string> findings;
    if (!trial.lastLoad || !trial.step.wholeSaveFailures.empty()) {
        findings.push_back("the healed library does not load");
    }
    std::set<std::string> held;
    std::set<std::string> heldTexts;
    std::set<std::string> heldFiles;
    if (trial.lastLoad) {
        for (const auto &page : trial.lastLoad->value("pages", Json::array())) {
            held.insert(page.value("id", ""));
            heldTexts.insert(page.value("text", ""));
            heldFiles.insert(page.value("relativeFilePath", ""));
        }
        for (const auto &file : trial.lastLoad->value("unreadableFiles", Json::array())) {
            findings.push_back("the healed library still names " + file.value("relativePath", "") + ": " +
                               file.value("reason", ""));
        }
    }
    for (const auto &page : pagesBeforeHeal) {
        auto replaced = trial.ledger.idReplacements.find(page.id);
        bool replacedHeld = replaced != trial.ledger.idReplacements.end() && held.contains(replaced->second);
        bool textHeld = page.available && page.hasContent && heldTexts.contains(page.text);
        if (!held.contains(page.id) && !replacedHeld && !textHeld && !heldFiles.contains(page.relativeFilePath)) {
            findings.push_back("the page " + page.id + " is gone after the heal");
        }
    }
    for (const auto &[path, entry] : trial.pagesSeen) {
        bool leftover = isLibraryOwn(path)
                            ? path.find(".tmp-") != std::string::npos || path.find(".aside-") != std::string::npos
                            : isHidden(path);
        if (leftover) {
            findings.push_back("the hidden leftover " + path + " remains");
        }
    }
    checker.check(6, findings);
    return checker.violation();
}

} // namespace velto::torture
