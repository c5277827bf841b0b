/*
 * Trial.cpp holds the helpers one run uses to keep its state. It turns the last load's JSON into
 * pages in a fixed order and takes snapshots of the outside, held and copies trees, folding only
 * real changes into the outside baseline. It makes new token lines and keeps the ledger's required
 * counts. It lists page files and folders from the last scan, and builds the driver's command
 * line, the shim's environment and scratch names. The counters nextToken, nextName and runs_ only
 * grow, so tokens, names and stems do not repeat within a trial.
 */
#include "Trial.h"

#include <algorithm>

namespace velto::torture {

namespace fs = std::filesystem;

Trial::Trial(Folders folders, Tools tools, Figures &figures)
    : folders(std::move(folders))
    , tools(std::move(tools))
    , figures(figures) {}

std::vector<LoadedPage> Trial::pages() const {
    std::vector<LoadedPage> result;
    if (!lastLoad) {
        return result;
    }
    // A load with no "pages" key gives no pages, and any field that is missing takes the default
    // given here.
    for (const auto &page : lastLoad->value("pages", Json::array())) {
        LoadedPage loaded;
        loaded.id = page.value("id", "");
        loaded.relativeFilePath = page.value("relativeFilePath", "");
        loaded.isArchived = page.value("isArchived", false);
        // Only the exact string "available" counts; a missing or different availability leaves the
        // page unavailable.
        loaded.available = page.value("availability", "") == "available";
        loaded.hasContent = page.value("kind", "") == "content";
        loaded.text = page.value("text", "");
        result.push_back(loaded);
    }
    // Identifiers and file names are random; texts are the schedule's own, so this order replays.
    std::sort(result.begin(), result.end(), [](const LoadedPage &a, const LoadedPage &b) {
        return std::tie(a.text, a.relativeFilePath) < std::tie(b.text, b.relativeFilePath);
    });
    return result;
}

FolderView Trial::outsideNow() const {
    FolderView view;
    for (const auto &folder : {folders.outside, folders.held, folders.copies}) {
        for (auto &[path, entry] : viewOfFolder(folder)) {
            // Each key gets its folder's last name as a prefix: an entry a.md in a folder named
            // Held becomes "Held/a.md", so the three trees share one map.
            view[folder.filename().string() + "/" + path] = entry;
        }
    }
    return view;
}

void Trial::noteOutsideChangedByTest() {
    outsideSeen = outsideNow();
}

void Trial::noteOutsideChangedSince(const FolderView &before) {
    FolderView now = outsideNow();
    for (const auto &[path, entry] : now) {
        auto earlier = before.find(path);
        // Only entries added or changed since `before` overwrite the baseline; an entry that
        // differed earlier and has not changed since keeps its old baseline, so it stays a
        // finding.
        if (earlier == before.end() || !(earlier->second == entry)) {
            outsideSeen[path] = entry;
        }
    }
    // Only paths that were in `before` and are now gone leave the baseline; a path absent from
    // both is left alone.
    for (const auto &[path, entry] : before) {
        if (!now.contains(path)) {
            outsideSeen.erase(path);
        }
    }
}

std::string Trial::newLine(Choices &choices) {
    static const std::vector<std::string> words = {"plain note",    "meeting at noon", "café au lait", "crème brûlée",
                                                   "call the bank", "naïve plan",      "room twelve",  "buy bread"};
    // The post-increment uses the current number: with nextToken at 42 the line carries
    // tokenText(42), and the next line gets 43.
    return tokenText(ledger.nextToken++) + " " + choices.among(words);
}

void Trial::require(const std::string &text) {
    for (const auto &[token, count] : tokenCounts(text)) {
        ledger.required[token] += count;
    }
}

void Trial::release(const std::string &text) {
    for (const auto &[token, count] : tokenCounts(text)) {
        auto found = ledger.required.find(token);
        if (found != ledger.required.end()) {
            // Clamped at zero, so releasing a token more often than it was required never goes
            // negative; tokens never required are skipped.
            found->second = std::max(0, found->second - count);
        }
    }
    // A line another program wrote cut short goes too when the user takes out the text that holds it (a page of that
    // line alone, deleted).
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // When there is no newline, substr with npos takes the rest of the text, so a last line
        // without a newline is still matched; each matching line lowers its count by one.
        auto cut = ledger.requiredCutLines.find(text.substr(start, end == std::string::npos ? end : end - start));
        if (cut != ledger.requiredCutLines.end()) {
            cut->second = std::max(0, cut->second - 1);
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
}

std::vector<std::string> Trial::pageFilesOnDisk() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &[path, entry] : pagesSeen) {
        if (entry.type == fs::file_type::regular && !isHidden(path) && path.ends_with(".md")) {
            // Content comes first in the pair, so the sort orders files by their bytes and breaks
            // ties by path.
            files.emplace_back(entry.bytes, path);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    for (const auto &file : files) {
        paths.push_back(file.second);
    }
    return paths;
}

std::vector<std::string> Trial::foldersOnDisk() const {
    std::vector<std::string> paths;
    for (const auto &[path, entry] : pagesSeen) {
        if (entry.type == fs::file_type::directory && !isHidden(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

std::string Trial::uniqueName(const std::string &stem) {
    return stem + "-" + std::to_string(ledger.nextName++);
}

std::vector<std::string> Trial::driverCommand(const std::vector<std::string> &arguments) const {
    std::vector<std::string> command;
    if (tools.dropsRootsAccess) {
        // Root reads and writes whatever the permissions say; a user does not, and that is the user Velto serves.
        command = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    command.push_back(tools.driver);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::map<std::string, std::string> Trial::shimEnvironment(const std::map<std::string, std::string> &settings) const {
    std::map<std::string, std::string> environment = settings;
    // With no settings the environment stays empty and the driver runs without the shim.
    if (!settings.empty()) {
        environment["LD_PRELOAD"] = tools.shim;
        environment["VELTO_TORTURE_FOLDER"] = folders.pages.string();
    }
    return environment;
}

std::string Trial::scratchStem() {
    // Pre-increment: the first stem of a trial ends in "run-1".
    return (folders.scratch / ("run-" + std::to_string(++runs_))).string();
}

} // namespace velto::torture
