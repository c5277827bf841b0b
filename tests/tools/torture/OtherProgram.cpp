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

// Another program acting on the Pages folder, and the heal that undoes what it did.
namespace velto::torture {

namespace fs = std::filesystem;

namespace {

// ---- Another program ----------------------------------------------------------------------------------------

/// The page a file another program changed belongs to may be copied as its file is now: a copy as open as that file
/// is no more open than its page.
void notePageModeOf(Trial &trial, const fs::path &path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    if (auto id = pageFileIdentity(fileBytes(path)).pageID) {
        std::string key = *id;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        trial.ledger.pageModes[key] |= status.st_mode & 0777;
    }
}

/// A file another program renamed a new one over is no longer the one a program holding it open writes to.
void noteReplacedByOther(Trial &trial, const std::string &file) {
    for (auto &open : trial.ledger.openForWriting) {
        if (open.relativePath == file) {
            open.replacedByOther = true;
        }
    }
}

void appendTo(Trial &trial, Choices &choices, const std::string &file) {
    fs::path path = trial.folders.pages / file;
    std::string bytes = fileBytes(path);
    std::string start = bytes.empty() || bytes.back() == '\n' ? "" : "\n";
    auto candidates = tokenLines(bytes);
    std::string text;
    std::string how;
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
        trial.require(text);
        trial.step.touchedByOther.insert(file);
        trial.note("    other program appends " + how + " to " + file);
    }
}

void rewriteAtomically(Trial &trial, Choices &choices, const std::string &file) {
    fs::path path = trial.folders.pages / file;
    std::string bytes = fileBytes(path);
    std::string line = trial.newLine(choices);
    std::string rewritten = bytes + (bytes.empty() || bytes.back() == '\n' ? "" : "\n") + line + "\n";
    if (writeAtomically(path, rewritten)) {
        noteReplacedByOther(trial, file);
        trial.require(line);
        trial.step.touchedByOther.insert(file);
        trial.note("    other program rewrites " + file + " through a temporary");
    }
}

void saveBack(Trial &trial, Choices &choices) {
    if (trial.ledger.editorBuffers.empty()) {
        return;
    }
    auto buffer = std::next(trial.ledger.editorBuffers.begin(),
                            static_cast<long>(choices.below(trial.ledger.editorBuffers.size())));
    fs::path path = trial.folders.pages / buffer->first;
    std::string line = trial.newLine(choices);
    std::string text =
        buffer->second + (buffer->second.empty() || buffer->second.back() == '\n' ? "" : "\n") + line + "\n";
    // Lines the editor's old text lacks are taken out by the save-back: that is the other program's choice. Written in
    // place, the file is the one a link at the name leads to (another page's, perhaps), and its lines are the ones
    // taken out; renamed over the name, the link goes and what it led to stays.
    bool atomic = choices.oneIn(2);
    std::error_code error;
    bool replacesAFile = atomic ? isRegularFile(path) : fs::status(path, error).type() == fs::file_type::regular;
    std::string before = replacesAFile ? fileBytes(path) : "";
    bool written = atomic ? writeAtomically(path, text) : writeInPlace(path, text);
    if (written) {
        if (atomic) {
            noteReplacedByOther(trial, buffer->first);
        }
        trial.release(before);
        for (const auto &[token, count] : tokenCounts(text)) {
            trial.ledger.required[token] = std::max(trial.ledger.required[token], count);
        }
        trial.step.touchedByOther.insert(buffer->first);
        // A file the editor makes anew (its page's file deleted meanwhile) takes the editor's permissions, not the
        // page's: a copy the library makes of it may be as open as this file is.
        notePageModeOf(trial, path);
        trial.note("    editor saves back " + buffer->first + (atomic ? " through a temporary" : " in place"));
    }
    trial.ledger.editorBuffers.erase(buffer);
}

void holdOpen(Trial &trial, const std::string &file) {
    int fd = ::open((trial.folders.pages / file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        trial.ledger.openForWriting.push_back({fd, file});
        trial.note("    other program opens " + file + " for writing");
    }
}

/// Whether the file a descriptor opened for writing only ends inside a line: its last byte is read through a
/// descriptor of its own, as the one held cannot read (pread fails with EBADF). The file may have no name any more.
bool endsWithoutALineBreak(int writeOnly) {
    int readable = ::open(("/proc/self/fd/" + std::to_string(writeOnly)).c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) {
        return false;
    }
    struct stat status {};
    char last = '\n';
    bool endsInsideALine = ::fstat(readable, &status) == 0 && status.st_size > 0 &&
                           ::pread(readable, &last, 1, status.st_size - 1) == 1 && last != '\n';
    ::close(readable);
    return endsInsideALine;
}

void writeHeld(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    auto &open = trial.ledger.openForWriting;
    if (open.empty()) {
        return;
    }
    auto held = open.begin() + static_cast<long>(choices.below(open.size()));
    for (auto candidate = open.begin(); candidate != open.end(); ++candidate) {
        if (target && candidate->relativePath == *target) {
            held = candidate;
        }
    }
    std::string start = endsWithoutALineBreak(held->descriptor) ? "\n" : "";
    std::string text = start + trial.newLine(choices) + "\n";
    if (::write(held->descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
        if (!held->replacedByOther) {
            trial.require(text);
        }
        trial.note("    other program writes a line to " + held->relativePath + ", open since before" +
                   (held->replacedByOther ? " (another program replaced it since)" : ""));
    }
    trial.step.touchedByOther.insert(held->relativePath);
    ::close(held->descriptor);
    open.erase(held);
}

void convertToLatin1(Trial &trial, const std::string &file) {
    fs::path path = trial.folders.pages / file;
    auto converted = latin1Of(fileBytes(path));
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
    trial.ledger.latin1Files.erase(file);
    fs::path path = trial.folders.pages / file;
    if (isRegularFile(path) && writeInPlace(path, utf8Of(fileBytes(path)))) {
        trial.step.touchedByOther.insert(file);
        trial.note("    other program converts " + file + " back to UTF-8");
    }
}

void changeMode(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    bool ofFolder = !target && choices.oneIn(3) && !trial.foldersOnDisk().empty();
    std::optional<std::string> entry =
        ofFolder ? std::optional(choices.among(trial.foldersOnDisk())) : chooseFile(trial, choices, target);
    if (!entry) {
        return;
    }
    static const std::vector<mode_t> fileModes = {0000, 0444, 0644, 0600, 0600};
    static const std::vector<mode_t> folderModes = {0000, 0555, 0755, 0700};
    mode_t mode = choices.among(ofFolder ? folderModes : fileModes);
    fs::path path = trial.folders.pages / *entry;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return;
    }
    trial.ledger.changedModes.try_emplace(*entry, status.st_mode & 07777);
    if (::chmod(path.c_str(), mode) == 0) {
        notePageModeOf(trial, path);
        trial.step.touchedByOther.insert(*entry);
        char octal[16];
        std::snprintf(octal, sizeof octal, "%04o", mode);
        trial.note(std::string("    other program makes ") + *entry + " " + octal);
    }
}

/// Puts an odd entry at the name, after setting aside what was there (the user's, so it counts).
void putOddEntry(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    bool atFolder = !target && choices.oneIn(4) && !trial.foldersOnDisk().empty();
    std::optional<std::string> entry =
        atFolder ? std::optional(choices.among(trial.foldersOnDisk())) : chooseFile(trial, choices, target);
    if (!entry) {
        return;
    }
    fs::path path = trial.folders.pages / *entry;
    fs::path aside = trial.folders.held / trial.uniqueName("set-aside");
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        return;
    }
    std::vector<std::string> others;
    for (const auto &file : trial.pageFilesOnDisk()) {
        if (file != *entry && file.find('/') == std::string::npos && isRegularFile(trial.folders.pages / file)) {
            others.push_back(file);
        }
    }
    // How many folders the entry lies beneath, for a link that climbs out and back in.
    std::string up;
    for (char character : *entry) {
        if (character == '/') {
            up += "../";
        }
    }
    std::string kind;
    std::error_code error;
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
        if (fd >= 0 && std::string(path).size() < sizeof address.sun_path) {
            ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        if (fd >= 0) {
            ::close(fd);
        }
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
        fs::create_symlink(path.filename(), path, error);
        break;
    case 6:
        kind = "link to a file outside";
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
            fs::create_symlink(up + "../Pages/" + other, path, error);
            break;
        }
    }
    trial.ledger.oddEntries.push_back({*entry, kind, aside});
    trial.step.touchedByOther.insert(*entry);
    trial.noteOutsideChangedByTest();
    trial.note("    other program puts a " + kind + " at " + *entry);
}

/// A save stopped in the folder may take back what it wrote there before the move: the folder may then hold what the
/// last check saw in it, before the save began.
void noteMovedOutDuringSave(Trial &trial, const std::string &folder, const fs::path &moved) {
    FolderMovedOutDuringSave noted{trial.folders.held.filename().string() + "/" + moved.filename().string(), {}};
    const std::string inFolder = folder + "/";
    for (const auto &[path, entry] : trial.pagesSeen) {
        if (path.starts_with(inFolder)) {
            noted.heldBeforeTheSave[noted.outsidePath + "/" + path.substr(inFolder.size())] = entry;
        }
    }
    trial.step.movedOutDuringSave.push_back(std::move(noted));
}

void moveFolderOut(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    std::string folder;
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
    if (fs::symlink_status(path, error).type() != fs::file_type::directory ||
        ::rename(path.c_str(), moved.c_str()) != 0) {
        return;
    }
    fs::create_directory_symlink(moved, path, error);
    if (trial.step.changedDuringSave) {
        noteMovedOutDuringSave(trial, folder, moved);
    }
    trial.ledger.oddEntries.push_back({folder, "link to the folder moved out", moved});
    trial.noteOutsideChangedByTest();
    trial.note("    other program moves " + folder + " out and links it back");
}

void createFile(Trial &trial, Choices &choices) {
    bool inFolder = choices.oneIn(2);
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
    std::string damaged = choices.oneIn(2) ? bytes.substr(0, bytes.size() / 2) : "{\"not\": [the manifest";
    if (writeInPlace(path, damaged)) {
        trial.ledger.metadataDamaged = true;
        trial.note("    other program damages " + file);
    }
}

/// Time passes, as between one launch and the next: what killed saves left beside the pages becomes as old as the
/// library waits for before it judges such a file (a write under way renames its file within moments).
void makeLeftoversOld(Trial &trial) {
    auto longAgo = std::chrono::system_clock::now() - std::chrono::minutes(10);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longAgo.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const auto &[path, entry] : viewOfFolder(trial.folders.pages)) {
        if (entry.type == fs::file_type::regular && isHidden(path) &&
            (path.find(".tmp-") != std::string::npos || path.find(".aside-") != std::string::npos)) {
            ::utimensat(AT_FDCWD, (trial.folders.pages / path).c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
}

/// Every page file that is not UTF-8 was made so by another program (converted, or appended to in Latin-1): it is
/// converted back, as the user would once told.
void convertEveryFileToUtf8(Trial &trial) {
    for (const auto &[path, entry] : viewOfFolder(trial.folders.pages)) {
        if (entry.type == fs::file_type::regular && !isHidden(path) && path.ends_with(".md") && !isUtf8(entry.bytes)) {
            writeInPlace(trial.folders.pages / path, utf8Of(entry.bytes));
            trial.step.touchedByOther.insert(path);
        }
    }
}

} // namespace

void otherProgramActs(Trial &trial, Choices &choices, OtherAction action, const std::optional<std::string> &target) {
    ++trial.figures.otherProgramActions;
    // What another program writes through a link to a folder it moved out of the Pages folder lands outside: its
    // doing, not Velto's.
    struct OutsideNoted {
        Trial &trial;
        FolderView before;
        ~OutsideNoted() { trial.noteOutsideChangedSince(before); }
    } outsideNoted{trial, trial.outsideNow()};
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
    for (auto &open : trial.ledger.openForWriting) {
        ::close(open.descriptor);
    }
    trial.ledger.openForWriting.clear();
    trial.ledger.editorBuffers.clear();
    // Permissions first, so that every entry can be moved, and again once the originals are back at their names.
    // A link at a name is never followed: what it leads to is not the folder's.
    // What the heal itself changes is another program's doing, not Velto's.
    // A save killed while it had the file taken aside (".name.aside-…") leaves it there, and the next load puts it
    // back at its name: its mode is restored where it lies.
    auto restoreModes = [&] {
        for (const auto &[path, mode] : trial.ledger.changedModes) {
            const fs::path named = trial.folders.pages / path;
            std::vector<fs::path> places{named};
            const std::string asidePrefix = "." + named.filename().string() + ".aside-";
            std::error_code listing;
            for (fs::directory_iterator entry(named.parent_path(), listing), end; !listing && entry != end;
                 entry.increment(listing)) {
                if (entry->path().filename().string().starts_with(asidePrefix)) {
                    places.push_back(entry->path());
                }
            }
            for (const fs::path &place : places) {
                ::fchmodat(AT_FDCWD, place.c_str(), mode, AT_SYMLINK_NOFOLLOW);
            }
            notePageModeOf(trial, named);
            trial.step.touchedByOther.insert(path);
        }
    };
    restoreModes();
    std::error_code error;
    for (auto odd = trial.ledger.oddEntries.rbegin(); odd != trial.ledger.oddEntries.rend(); ++odd) {
        fs::path path = trial.folders.pages / odd->relativePath;
        // The odd entry goes aside too: a save may have written into a directory put at a page's name.
        auto status = fs::symlink_status(path, error);
        if (fs::exists(status) && odd->kind != "link to the folder moved out") {
            fs::rename(path, trial.folders.held / trial.uniqueName("odd-entry"), error);
        } else if (status.type() == fs::file_type::symlink) {
            fs::remove(path, error);
        }
        if (!odd->original || !fs::exists(fs::symlink_status(*odd->original, error))) {
            continue;
        }
        if (fs::exists(fs::symlink_status(path, error))) {
            // Something took the name meanwhile: what was set aside comes back beside it.
            path = trial.folders.pages / (odd->relativePath + "." + trial.uniqueName("back") + ".md");
        }
        fs::create_directories(path.parent_path(), error);
        fs::rename(*odd->original, path, error);
        trial.step.touchedByOther.insert(fs::relative(path, trial.folders.pages).string());
        // A folder moved out and linked back brings back what it held while the view of the Pages folder did not
        // reach into it: the copies a save reported then, made by none of the heal's saves.
        // Stepped with an error code and named without a look at the entries: a link in a loop may lie in it.
        if (fs::is_directory(fs::symlink_status(path, error))) {
            for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end;
                 entry.increment(error)) {
                trial.step.touchedByOther.insert(entry->path().lexically_relative(trial.folders.pages).string());
            }
        }
    }
    trial.ledger.oddEntries.clear();
    restoreModes();
    trial.ledger.changedModes.clear();
    convertEveryFileToUtf8(trial);
    trial.ledger.latin1Files.clear();
    makeLeftoversOld(trial);
    trial.noteOutsideChangedByTest();
    auto load = runToEnd(trial.driverCommand({"load", trial.folders.pages.string()}), {}, "", trial.scratchStem(),
                         processTimeout);
    Json answer = lastJsonLine(load.output);
    // The copies this load made of what killed saves left are its to report, as a launch tells of them.
    for (const auto &copy : answer.value("conflicts", Json::array())) {
        for (auto *reported : {&trial.step.reportedCopyPaths, &trial.ledger.reportedCopyPaths}) {
            reported->insert(copy.value("relativeFilePath", ""));
        }
        for (auto *reported : {&trial.step.reportedCopyIDs, &trial.ledger.reportedCopyIDs}) {
            reported->insert(copy.value("preservedPageID", ""));
        }
    }
    // A leftover in Latin-1 came out of hiding under a visible name at that load: the user converts it too.
    convertEveryFileToUtf8(trial);
    if (answer.value("outcome", "") != "loaded") {
        writerRecovers(trial);
    }
    writerSavesOnceMore(trial);
}

} // namespace velto::torture
