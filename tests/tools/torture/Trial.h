#pragma once

#include "FolderScan.h"
#include "Process.h"
#include "platform/JsonCoding.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

// One run of a schedule: a fresh library in a folder of its own, the programs that act on it, and what the test
// was told along the way (the ledger), which the invariants hold the folder to.
namespace velto::torture {

/// The folders of one run, side by side beneath its root: the Pages folder, a sentinel tree outside it that nothing
/// may change (links lead there), the entries another program set aside (the user's, so they count), the copies a
/// writer made of the library, and the scratch files of the programs run.
struct Folders {
    std::filesystem::path root;
    std::filesystem::path pages;
    std::filesystem::path outside;
    std::filesystem::path held;
    std::filesystem::path copies;
    std::filesystem::path scratch;
};

/// The programs a run starts, and whether a Velto writer must drop root's right to ignore permissions.
struct Tools {
    std::string driver;
    std::string shim;
    bool dropsRootsAccess = false;
};

/// The totals printed at the end of a run of the tool.
struct Figures {
    long schedules = 0;
    long steps = 0;
    long writerRuns = 0;
    long kills = 0;
    long faultsInjected = 0;
    long otherProgramActions = 0;
    long invariantsChecked = 0;
    long violations = 0;
};

/// An entry another program put at a name after taking what was there aside: the heal takes it away and brings
/// the original back.
struct OddEntry {
    std::string relativePath;                      // beneath the Pages folder
    std::string kind;                              // "directory", "named pipe", …
    std::optional<std::filesystem::path> original; // where the original was set aside, beneath the held folder
};

/// A file another program opened for writing and will write to later.
struct OpenForWriting {
    int descriptor = -1;
    std::string relativePath;
    /// Another program renamed a new file over it since: what is written now goes to a file no name leads to, by
    /// that program's doing, not Velto's.
    bool replacedByOther = false;
};

/// What the test was told or did, which the invariants check the folder against.
struct Ledger {
    /// Each token a writer was told was saved, or another program finished writing, with how often it was written.
    std::map<std::string, int> required;
    /// Lines another program wrote cut short, which share their token with the whole line they begin: each must be
    /// found as a line of its own, as often as written.
    std::map<std::string, int> requiredCutLines;
    long nextToken = 1;
    /// Every page a save or a load reported as a conflict copy or recovered page, by path and by identifier.
    std::set<std::string> reportedCopyPaths;
    std::set<std::string> reportedCopyIDs;
    std::vector<OddEntry> oddEntries;
    /// Permissions another program changed, with what they were first.
    std::map<std::string, mode_t> changedModes;
    std::vector<OpenForWriting> openForWriting;
    /// The text an editor read from a file, which it saves back later.
    std::map<std::string, std::string> editorBuffers;
    std::set<std::string> latin1Files;
    bool metadataDamaged = false;
    /// Each page's permissions as last seen, by its identifier in capitals: a copy made after its page's file went
    /// is held to them.
    std::map<std::string, mode_t> pageModes;
    /// Identifiers a save gave pages in place of others.
    std::map<std::string, std::string> idReplacements;
    long nextName = 1;
};

/// A folder of pages another program moved out of the Pages folder (and linked back) while a save was stopped in it.
/// The save may have written there before the move and then find the folder gone from the Pages folder: it then takes
/// back what it wrote, so that the folder holds again what it held before the save, not what it held at the move.
struct FolderMovedOutDuringSave {
    std::string outsidePath;      // "Held/moved-out-1", as the outside tree names it
    FolderView heldBeforeTheSave; // its entries as the last check saw them in the Pages folder, by outside path
};

/// What happened during the current step that excuses what the invariants would otherwise call a fault.
struct StepNotes {
    std::set<std::string> reportedCopyPaths;    // copies the step's saves reported, by path
    std::set<std::string> reportedCopyIDs;      // and by identifier in capitals
    bool writerKilled = false;                  // a save ended before it could report anything
    bool faultInjected = false;                 // a call of a save failed on purpose
    bool changedDuringSave = false;             // another program changed a file while a save was under way
    std::set<std::string> touchedByOther;       // files another program wrote or whose permissions it changed
    std::vector<std::string> wholeSaveFailures; // a writer whose save failed as a whole, with what it said
    /// Folders another program moved out while a save was stopped, which that save may have put back as they were.
    std::vector<FolderMovedOutDuringSave> movedOutDuringSave;
};

/// The random choices of one step, made from the step's own number: removing other steps leaves them as they were.
class Choices {
public:
    explicit Choices(std::uint64_t seed)
        : engine_(seed) {}
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : engine_() % bound; }
    bool oneIn(std::uint64_t n) { return below(n) == 0; }
    template <typename T> const T &among(const std::vector<T> &values) { return values.at(below(values.size())); }

private:
    std::mt19937_64 engine_;
};

/// A page as the last load listed it.
struct LoadedPage {
    std::string id;
    std::string relativeFilePath;
    bool isArchived = false;
    bool available = false;
    bool hasContent = false;
    std::string text;
};

class Trial {
public:
    Trial(Folders folders, Tools tools, Figures &figures);

    Folders folders;
    Tools tools;
    Figures &figures;
    Ledger ledger;
    StepNotes step;
    /// The step log: one line per step, and what each program said where it matters.
    std::vector<std::string> log;

    /// The last load that succeeded, and its pages in a stable order (by text, then path).
    std::optional<Json> lastLoad;
    std::vector<LoadedPage> pages() const;

    /// The folder as it was seen after the last check, and the outside tree as it must stay.
    FolderView pagesSeen;
    FolderView outsideSeen;
    /// Looks at the outside tree again after the test itself changed it (set an entry aside, made a copy).
    void noteOutsideChangedByTest();
    /// The outside tree as it is now.
    FolderView outsideNow() const;
    /// Takes in what changed outside since `before` and no more: another program wrote through a link it put in the
    /// folder, while no Velto writer ran; what a save stopped meanwhile wrote outside earlier stays a finding.
    void noteOutsideChangedSince(const FolderView &before);

    /// A new line: "tk000042x ordinary words" (with a few accented letters at times, as a user's words have).
    std::string newLine(Choices &choices);
    /// Counts the tokens of a line as required.
    void require(const std::string &text);
    /// Drops the tokens of the text from the required ones: the user took them out.
    void release(const std::string &text);

    /// The page files as another program sees them: the regular Markdown files beneath the Pages folder, outside
    /// the library's own folder and not hidden, in a stable order.
    std::vector<std::string> pageFilesOnDisk() const;
    /// The folders beneath the Pages folder that are not hidden.
    std::vector<std::string> foldersOnDisk() const;

    std::string uniqueName(const std::string &stem);
    void note(const std::string &line) { log.push_back(line); }

    /// Runs the library driver as a Velto writer; `environment` adds the shim's settings.
    std::vector<std::string> driverCommand(const std::vector<std::string> &arguments) const;
    std::map<std::string, std::string> shimEnvironment(const std::map<std::string, std::string> &settings) const;
    std::string scratchStem();

private:
    long runs_ = 0;
};

} // namespace velto::torture
