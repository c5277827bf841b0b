#pragma once

#include "Trial.h"

#include <optional>
#include <string>

// The promise the library makes, checked from outside after every step of a schedule and after the final heal:
// (1) every line a writer was told was saved, and every line another program finished writing, is in some file of
//    the Pages folder (or in what another program set aside), as often as it was written;
// (2) a load succeeds whenever the lock is free: an odd entry is named and left out, never a failure of the whole
//    library (unless the metadata itself was damaged), and no save, recovery or copy fails as a whole without a
//    fault that was put there on purpose;
// (3) nothing outside the Pages folder changed: the sentinel tree, every link's target, what was set aside;
// (4) no file Velto made from a page is open to more users than that page's file was (group and others' bits; the
//    owner may always read and write his own file);
// (5) every conflict copy or recovered page that appears was reported by the save that made it, or listed by the
//    load that made it;
// (6) after the heal, the library loads whole, holds every page it held and every copy it reported, and no hidden
//    leftover remains beside a page.
namespace velto::torture {

struct Violation {
    int invariant = 0;
    std::string what;
};

/// Loads the library once more and checks invariants 1 to 5 against what the step did.
std::optional<Violation> checkAfterStep(Trial &trial);

/// After the heal: invariants 1 to 5, where no hidden file counts as holding a line, and invariant 6.
/// `pagesBeforeHeal` are the pages the last load before the heal listed. A recovery of damaged metadata may give a page
/// a new identifier (a file that never carried its own), and another program may have changed its text meanwhile: the
/// page is still held when a page of its text, or of its file, is.
std::optional<Violation> checkAfterHeal(Trial &trial, const std::vector<LoadedPage> &pagesBeforeHeal);

/// What invariant 1 finds missing in these files: each required token the files hold fewer times than required.
/// Hidden files count only when `countingHidden`; the library's own folder never does.
std::vector<std::string> missingLines(const std::map<std::string, int> &required, const FolderView &pages,
                                      const FolderView &setAside, bool countingHidden);

/// What invariant 1 finds missing of the lines another program wrote cut short: each that no file holds as a line
/// of its own as often as written.
std::vector<std::string> missingCutLines(const std::map<std::string, int> &required, const FolderView &pages,
                                         const FolderView &setAside, bool countingHidden);

/// What invariant 4 finds: each file that appeared or was replaced in `after` whose group or others' permission bits
/// go beyond those of the page it came from. `pageModes` holds each page identifier's last known permissions.
std::vector<std::string> filesMoreOpenThanTheirPage(const FolderView &before, const FolderView &after,
                                                    const std::map<std::string, mode_t> &pageModes,
                                                    const std::set<std::string> &touchedByOther);

/// What invariant 3 finds: each entry of the outside tree that changed, appeared or went. An entry of a folder moved
/// out while a save was stopped may also be as it was before that save, which took back what it wrote there.
std::vector<std::string> changesOutside(const FolderView &before, const FolderView &after,
                                        const std::vector<FolderMovedOutDuringSave> &movedOutDuringSave = {});

} // namespace velto::torture
