#pragma once

#include "Trial.h"

#include <optional>
#include <string>

// The actors of the torture test, each acting on the run's Pages folder as a real one would:
// - Velto writers: the library driver, one process per save, editing what its own load found (a line added, a line
//   replaced, a page made, deleted, archived, restored or emptied, a conflict copy folded back into its page), a
//   recovery of the library, a copy of it into a new folder;
// - another program, as sync tools, editors and users in a shell behave: it appends to page files, rewrites them,
//   saves back what it read before, holds a file open and writes later, converts a file to Latin-1 and back, changes
//   permissions, puts an odd entry at a page's or a folder's name, moves a folder out and links it back, makes new
//   Markdown files and damages the library's metadata;
// - faults: a writer killed at a counted call of its save, a call made to fail with EIO or ENOSPC, a kill just
//   before or after a save's exchange, another program acting while a save waits after its load or in its middle.
// Each actor notes in the run's ledger what it was told was saved or what it finished writing, so that the
// invariants can look for every line.
namespace velto::torture {

/// What a Velto writer changes in one save.
enum class WriterEdit { append, edit, create, remove, archive, restore, empty, resolve };

/// How a writer's save runs.
enum class WriterTiming {
    plain,
    killedAtCall,    // SIGKILL at a counted call of the save
    failingCall,     // one counted call fails with EIO or ENOSPC
    atExchange,      // killed just before or after its exchange, or another program appends just before it
    pausedForWriter, // another writer saves between this writer's load and its save
    pausedForOther,  // another program acts between this writer's load and its save
    stoppedForOther, // another program acts while this save is stopped at a counted call after its load
};

/// What another program does.
enum class OtherAction {
    append,
    rewrite,
    openInEditor,
    saveBack,
    holdOpen,
    writeHeld,
    toLatin1,
    backToUtf8,
    changeMode,
    oddEntry,
    moveFolderOut,
    createFile,
    damageMetadata,
};

/// Makes the run's first library: three pages of a writer and a folder of Markdown files another program wrote.
void startLibrary(Trial &trial);

void writerSaves(Trial &trial, Choices &choices, WriterEdit edit, WriterTiming timing);
void writerRecovers(Trial &trial);
void writerCopies(Trial &trial);
/// One save without a change, as Velto makes at a launch.
void writerSavesOnceMore(Trial &trial);

/// Another program acts, on `target` (a file beneath the Pages folder) when one is given and fits the action.
void otherProgramActs(Trial &trial, Choices &choices, OtherAction action,
                      const std::optional<std::string> &target = std::nullopt);

/// Undoes what other programs did to the folder: the files held open are closed, each odd entry goes and what it
/// replaced comes back, every permission is what it was, Latin-1 files are UTF-8 again, a damaged library is
/// recovered; then one more save.
void heal(Trial &trial);

} // namespace velto::torture
