/*
 * Runs the driver's load and load-changes commands and prints each result as one JSON line.
 * Arguments become a folder, extra paths and a clock time. The library's full or incremental load
 * runs on them, and resultJson turns the outcome into JSON. For a loaded library, pageJson
 * describes the current page and then every other page. Along the way it may read an archived
 * page's preview, and it checks each page's file on disk. The load-changes command runs a full
 * load first, because the incremental load works on the document that load returns.
 */
#include "LoadCommands.h"

#include "library/folder/PageFileLocation.h"
#include "library/folder/PageFileNaming.h"
#include "library/load/FullLoad.h"
#include "library/load/IncrementalLoad.h"
#include "library/load/PageAvailability.h"
#include "library/load/PageLoading.h"
#include "model/LibraryPageRecord.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/FolderDoor.h"
#include "platform/JsonCoding.h"
#include "platform/JsonValues.h"

#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

// The clock time defaults to the system clock's reading when the arguments are parsed; only
// "--now" replaces it.
struct LoadArguments {
    std::string folder;
    std::vector<std::string> paths;
    velto::Date now = velto::systemClock().now();
};

// Reads the words left to right: the first word that is not an option becomes the folder, and
// every later one becomes a path. For example, ["lib", "a.md", "b.md"] gives folder "lib" and
// paths a.md and b.md. A "--now" with no word after it fails the first test and is thrown as a
// usage error.
LoadArguments loadArguments(const std::vector<std::string> &arguments, const char *usage) {
    LoadArguments parsed;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto &argument = arguments[index];
        if (argument == "--now" && index + 1 < arguments.size()) {
            auto date = velto::parseISO8601(arguments[++index]);
            if (!date) {
                // The message quotes the text that would not parse, so a test can see which value
                // was refused.
                throw std::invalid_argument("--now needs an ISO-8601 date, not “" + arguments[index] + "”");
            }
            parsed.now = *date;
        } else if (argument.starts_with("--")) {
            throw std::invalid_argument(usage);
        } else if (parsed.folder.empty()) {
            parsed.folder = argument;
        } else {
            parsed.paths.push_back(argument);
        }
    }
    // An empty argument list, or one holding only "--now" and its date, leaves no folder and
    // throws the usage text.
    if (parsed.folder.empty()) {
        throw std::invalid_argument(usage);
    }
    return parsed;
}

// The trailing return only answers a value outside the three listed kinds; remedyName below does
// the same.
const char *kindName(velto::VeltoStoreRecoveryIssue::Kind kind) {
    switch (kind) {
    case velto::VeltoStoreRecoveryIssue::Kind::unreadable:
        return "unreadable";
    case velto::VeltoStoreRecoveryIssue::Kind::corrupt:
        return "corrupt";
    case velto::VeltoStoreRecoveryIssue::Kind::temporarilyUnavailable:
        return "temporarilyUnavailable";
    }
    return "unreadable";
}

const char *remedyName(velto::VeltoStoreRecoveryIssue::Remedy remedy) {
    switch (remedy) {
    case velto::VeltoStoreRecoveryIssue::Remedy::rewriteLibrary:
        return "rewriteLibrary";
    case velto::VeltoStoreRecoveryIssue::Remedy::updateVelto:
        return "updateVelto";
    case velto::VeltoStoreRecoveryIssue::Remedy::changeFolder:
        return "changeFolder";
    }
    return "rewriteLibrary";
}

// A loaded page answers from its own content, and an archived summary is always archived. Any
// other page is read as unavailable content, whose archived flag counts as false when it is
// unknown.
bool pageIsArchived(const velto::VeltoPage &page) {
    if (const auto *content = page.content.asLoaded()) {
        return content->isArchived();
    }
    if (page.content.asArchivedSummary() != nullptr) {
        return true;
    }
    return page.content.asUnavailable()->isArchived.value_or(false);
}

/// A page still on its way is temporarily unavailable; any other page is available when its file exists.
const char *availabilityName(const velto::VeltoPage &page, const std::filesystem::path &folder) {
    if (page.content.asUnavailable() != nullptr) {
        return "temporarilyUnavailable";
    }
    // An exception from naming the file, opening the door or checking availability is caught here,
    // so the answer becomes "missing".
    try {
        auto name = VeltoPageLibrary::pageFileName(VeltoPageLibrary::namingRecord(page));
        velto::FolderDoor door(velto::defaultFileSystem(), folder);
        auto url = VeltoPageLibrary::pageURL(name, folder, door);
        if (VeltoPageLibrary::fileAvailability(url, door) == VeltoPageFileAvailability::available) {
            return "available";
        }
    } catch (const std::exception &) {
        // A page without a reachable file is reported missing.
    }
    return "missing";
}

// Order matters: loaded content is tested first, then the archived summary, and anything else is
// reported as unavailable.
const char *contentKindName(const velto::VeltoPage &page) {
    if (page.content.asLoaded() != nullptr) {
        return "content";
    }
    if (page.content.asArchivedSummary() != nullptr) {
        return "archivedSummary";
    }
    return "unavailable";
}

velto::Json pageJson(const velto::VeltoPage &loadedPage, const std::filesystem::path &folder) {
    // A load may summarise an archived page from its record alone; the preview is read the way the archive
    // menu reads it, when it is shown. Other pages are taken as they are, without a copy of their text.
    std::optional<velto::VeltoPage> withPreview;
    if (loadedPage.content.asArchivedSummary() != nullptr) {
        try {
            withPreview = VeltoPageLibrary::loadArchivedPreview(loadedPage, folder, velto::defaultFileSystem(),
                                                                VeltoPageLibrary::productionAvailability());
        } catch (const std::exception &) {
            // Without a readable file the summary keeps its empty preview.
        }
    }
    // The reference points at the copy with its preview only when that read succeeded; otherwise
    // it points at the loaded page itself.
    const velto::VeltoPage &page = withPreview ? *withPreview : loadedPage;
    velto::Json json = velto::Json::object();
    // Identifiers are printed in uppercase, the same form currentPageID and the conflict entries
    // use.
    json["id"] = page.id.uppercaseText();
    // The file the page lives in, also for a page whose name the library makes from its date, slug and id.
    json["relativeFilePath"] = VeltoPageLibrary::pageFileName(VeltoPageLibrary::namingRecord(page));
    json["isArchived"] = pageIsArchived(page);
    json["availability"] = availabilityName(page, folder);
    json["kind"] = contentKindName(page);
    json["text"] = page.visibleText();
    return json;
}

// Only a load that met such files says so, so that every other load prints what it always printed.
void addUnreadableFiles(velto::Json &json, const std::vector<VeltoUnreadablePageFile> &files) {
    if (files.empty()) {
        return;
    }
    // Each unreadable file becomes an object holding its relative path and the reason the load
    // gave.
    velto::Json unreadable = velto::Json::array();
    for (const auto &file : files) {
        unreadable.push_back({{"relativePath", file.relativePath}, {"reason", file.reason}});
    }
    json["unreadableFiles"] = unreadable;
}

// Only a load that made copies says so, as the save's "conflicts" names them.
void addConflictCopies(velto::Json &json, const std::vector<VeltoLoadConflictCopy> &copies) {
    if (copies.empty()) {
        return;
    }
    velto::Json conflicts = velto::Json::array();
    for (const auto &copy : copies) {
        // The original page identifier is printed as JSON null when the copy has no known
        // original.
        conflicts.push_back({{"originalPageID",
                              copy.originalPageID ? velto::Json(copy.originalPageID->uppercaseText()) : velto::Json()},
                             {"preservedPageID", copy.copyPageID.uppercaseText()},
                             {"relativeFilePath", copy.relativePath}});
    }
    json["conflicts"] = conflicts;
}

// The outcome is chosen in order: a loaded result, then a failure with its recovery issue, and
// otherwise a missing library. The current page is listed first in "pages" and is also named under
// "currentPageID". A missing library still reports any unreadable files it met.
velto::Json resultJson(const VeltoLibraryLoadResult &result, const std::filesystem::path &folder) {
    velto::Json json = velto::Json::object();
    if (const auto *loaded = result.asLoaded()) {
        json["outcome"] = "loaded";
        json["currentPageID"] = loaded->document.currentPage.id.uppercaseText();
        velto::Json pages = velto::Json::array();
        pages.push_back(pageJson(loaded->document.currentPage, folder));
        for (const auto &page : loaded->document.pages) {
            pages.push_back(pageJson(page, folder));
        }
        json["pages"] = pages;
        addUnreadableFiles(json, loaded->unreadableFiles);
        addConflictCopies(json, loaded->conflictCopies);
    } else if (const auto *issue = result.failureIssue()) {
        json["outcome"] = "failed";
        json["recoveryIssue"] = {
            {"kind", kindName(issue->kind)}, {"message", issue->message}, {"remedy", remedyName(issue->remedy)}};
    } else {
        json["outcome"] = "missing";
        addUnreadableFiles(json, result.asMissing()->unreadableFiles);
    }
    return json;
}

// The exit status is always 0, because a failed or missing load is reported in the JSON "outcome"
// and not through the status.
int printed(const VeltoLibraryLoadResult &result, const std::filesystem::path &folder) {
    std::cout << velto::encodeJSON(resultJson(result, folder)) << "\n";
    return 0;
}

} // namespace

int runLoad(const std::vector<std::string> &arguments) {
    // The plain load takes a folder only, so any extra path, as in "load DIR a.md", throws the
    // same usage text.
    auto parsed = loadArguments(arguments, "usage: load DIR [--now ISO-8601]");
    if (!parsed.paths.empty()) {
        throw std::invalid_argument("usage: load DIR [--now ISO-8601]");
    }
    return printed(VeltoPageLibrary::load(parsed.folder, velto::defaultFileSystem(), parsed.now), parsed.folder);
}

int runLoadChanges(const std::vector<std::string> &arguments) {
    const char *usage = "usage: load-changes DIR PATH… [--now ISO-8601]";
    auto parsed = loadArguments(arguments, usage);
    if (parsed.paths.empty()) {
        throw std::invalid_argument(usage);
    }
    // The full load and the later incremental load both use the same parsed clock time.
    auto full = VeltoPageLibrary::load(parsed.folder, velto::defaultFileSystem(), parsed.now);
    const auto *loaded = full.asLoaded();
    if (loaded == nullptr) {
        // Without a document there is nothing to load the changes into; the full load says why.
        return printed(full, parsed.folder);
    }
    // The set drops duplicate paths and sorts them, so "b.md a.md b.md" reaches the incremental
    // load as {a.md, b.md}.
    std::set<std::string> paths(parsed.paths.begin(), parsed.paths.end());
    auto changes =
        VeltoPageLibrary::loadChanges(parsed.folder, velto::defaultFileSystem(), loaded->document, paths, parsed.now);
    return printed(changes, parsed.folder);
}
