/*
 * Keeps the single notice about saved conflict copies and recovered pages. Given any copies,
 * raise, raiseForOwnEdits and raiseForUnfinishedSaves each replace the notice with a title, a
 * message and a list of page IDs. remove and keepHeldCopies then shrink that list as pages are
 * dealt with, clearing the notice once it is empty. kind_ records whether the listed copies are
 * other versions or the user's own edits. filesRefused_ holds unreadable files' relative paths
 * only under the unreadable-recovery title, so that withdrawOnceFilesServeAgain can drop that
 * notice once none of them is refused.
 */
#include "store/ConflictNotice.h"

#include "model/PageArchiveState.h"

namespace velto {
namespace {

// isRecoveryTitle compares against these two titles, and that comparison is how a recovery notice
// is told apart from a review notice.
const char *const recoveredTitle = "Page Recovered After File Removal";
const char *const recoveredFromUnreadableTitle = "Page Recovered From a File That Can’t Be Read or Changed";

/// A notice of recovered pages keeps its title while its pages are dealt with one by one.
bool isRecoveryTitle(const std::string &title) {
    return title == recoveredTitle || title == recoveredFromUnreadableTitle;
}

/// The files that can no longer be read, each with its reason; most reasons name the file already.
std::string unreadableFilesText(const std::vector<VeltoPageLeftUnread> &pagesLeftUnread) {
    std::string text;
    for (const VeltoPageLeftUnread &left : pagesLeftUnread) {
        // A reason that already names the quoted file is used alone; otherwise the name leads. For
        // example, path a.md with reason "Permission denied" gives “a.md”: Permission denied.
        const std::string name = "“" + left.file.relativePath + "”";
        const std::string &reason = left.file.reason;
        text += reason.find(name) != std::string::npos ? reason : name + ": " + reason;
        // Every entry ends with a period and a space, so the entries and the closing sentence read
        // as one paragraph.
        if (text.back() != '.') {
            text += '.';
        }
        text += ' ';
    }
    return text;
}

/// The recovered pages kept the texts of pages whose files another program replaced with ones Velto can't read.
VeltoSaveConflictPresentation recoveredFromUnreadableFiles(const std::vector<VeltoPageLeftUnread> &pagesLeftUnread) {
    VeltoSaveConflictPresentation presentation;
    presentation.title = recoveredFromUnreadableTitle;
    // Singular or plural wording follows the number of files left unread, not the number of pages
    // recovered.
    if (pagesLeftUnread.size() == 1) {
        presentation.message = "This page’s file can’t be read or changed any more. " +
                               unreadableFilesText(pagesLeftUnread) +
                               "Velto left that file as it is and kept your text as a new page.";
    } else {
        presentation.message = "These pages’ files can’t be read or changed any more. " +
                               unreadableFilesText(pagesLeftUnread) +
                               "Velto left those files as they are and kept your texts as new pages.";
    }
    return presentation;
}

// One copy gives the singular title; 3 copies give "Review 3 Saved Conflict Copies…".
std::string reviewTitle(std::size_t copyCount) {
    if (copyCount == 1) {
        return "Review Saved Conflict Copy…";
    }
    return "Review " + std::to_string(copyCount) + " Saved Conflict Copies…";
}

} // namespace

void VeltoConflictNotice::raise(const VeltoSaveResult &result) {
    if (result.conflicts.empty()) {
        return; // an earlier notice stays until its copies are dealt with
    }
    std::vector<Uuid> ordinaryCopies;
    for (const VeltoSaveConflict &conflict : result.conflicts) {
        // A conflict whose original page ID has a replacement counts as a recovery. Only the other
        // conflicts count as ordinary copies to review.
        if (result.pageIDReplacements.count(conflict.originalPageID) == 0) {
            ordinaryCopies.push_back(conflict.preservedPage.id);
        }
    }
    VeltoSaveConflictPresentation presentation;
    // The notice becomes a recovery notice only when every conflict is a recovery, and it then
    // lists every preserved page. Its title tells whether unreadable files were involved.
    if (ordinaryCopies.empty()) {
        if (result.pagesLeftUnread.empty()) {
            presentation.title = recoveredTitle;
            presentation.message =
                "The original page file was removed or emptied. Velto kept your local edit as a new page.";
        } else {
            presentation = recoveredFromUnreadableFiles(result.pagesLeftUnread);
        }
        for (const VeltoSaveConflict &conflict : result.conflicts) {
            presentation.pageIDs.push_back(conflict.preservedPage.id);
        }
    } else if (ordinaryCopies.size() == 1) {
        presentation.title = reviewTitle(1);
        presentation.message = "This page changed in another app or Velto window. Your edit is current, and the "
                               "other version was saved as a separate page.";
        presentation.pageIDs = ordinaryCopies;
    } else {
        // When there are ordinary copies, recoveries in the same result are left off the list. For
        // example, two ordinary copies and one recovery give "Review 2 Saved Conflict Copies…".
        presentation.title = reviewTitle(ordinaryCopies.size());
        presentation.message = std::to_string(ordinaryCopies.size()) +
                               " pages changed elsewhere. Your edits are current, and the other versions were "
                               "saved as separate pages.";
        presentation.pageIDs = ordinaryCopies;
    }
    // Refused files are kept only for the unreadable-recovery notice. Any other notice clears
    // them, so withdrawOnceFilesServeAgain leaves that notice alone.
    filesRefused_.clear();
    if (presentation.title == recoveredFromUnreadableTitle) {
        for (const VeltoPageLeftUnread &left : result.pagesLeftUnread) {
            filesRefused_.push_back(left.file.relativePath);
        }
    }
    presentation_ = std::move(presentation);
    kind_ = Kind::otherVersions;
}

// Uses the same title rule as raise, but the message says the other version won, and kind_ marks
// the copies as the user's own edits.
void VeltoConflictNotice::raiseForOwnEdits(const std::vector<Uuid> &copyIDs) {
    if (copyIDs.empty()) {
        return;
    }
    VeltoSaveConflictPresentation presentation;
    presentation.title = reviewTitle(copyIDs.size());
    if (copyIDs.size() == 1) {
        presentation.message = "This page changed in another app or Velto window. The other version is current, "
                               "and your edit was saved as a separate page.";
    } else {
        presentation.message = std::to_string(copyIDs.size()) +
                               " pages changed elsewhere. The other versions are current, and your edits were "
                               "saved as separate pages.";
    }
    presentation.pageIDs = copyIDs;
    presentation_ = std::move(presentation);
    kind_ = Kind::ownEdits;
    filesRefused_.clear();
}

// Copies left by unfinished saves are marked as other versions, the same as in raise.
void VeltoConflictNotice::raiseForUnfinishedSaves(const std::vector<Uuid> &copyIDs) {
    if (copyIDs.empty()) {
        return;
    }
    VeltoSaveConflictPresentation presentation;
    presentation.title = reviewTitle(copyIDs.size());
    if (copyIDs.size() == 1) {
        presentation.message = "A save that Velto couldn’t finish left text behind that is on no other page. Velto "
                               "kept it as a separate page.";
    } else {
        presentation.message = "Saves that Velto couldn’t finish left texts behind that are on no other page. Velto "
                               "kept them as " +
                               std::to_string(copyIDs.size()) + " separate pages.";
    }
    presentation.pageIDs = copyIDs;
    presentation_ = std::move(presentation);
    kind_ = Kind::otherVersions;
    filesRefused_.clear();
}

// Takes one page off the notice and recounts the title from what remains; removing the last page
// clears the notice.
void VeltoConflictNotice::remove(const Uuid &pageID) {
    if (!presentation_.has_value()) {
        return;
    }
    std::vector<Uuid> &remaining = presentation_->pageIDs;
    std::erase(remaining, pageID);
    if (remaining.empty()) {
        clear();
        return;
    }
    presentation_->title = reviewTitle(remaining.size()); // the message keeps its first count
}

// Drops listed pages that the document no longer holds or has archived. A recovery title is kept
// as it is, while a review title is recounted only when something was dropped.
void VeltoConflictNotice::keepHeldCopies(const VeltoDocument &document) {
    if (!presentation_.has_value()) {
        return;
    }
    std::vector<Uuid> &listed = presentation_->pageIDs;
    const std::size_t countBefore = listed.size();
    std::erase_if(listed, [&document](const Uuid &pageID) {
        const VeltoPage *page = findPage(document, pageID);
        return page == nullptr || isArchivedPage(*page);
    });
    if (listed.empty()) {
        clear();
    } else if (listed.size() != countBefore && !isRecoveryTitle(presentation_->title)) {
        presentation_->title = reviewTitle(listed.size());
    }
}

// Acts only on a notice that names refused files. The callable is asked about each file, and the
// notice is cleared only when it reports none still refused.
void VeltoConflictNotice::withdrawOnceFilesServeAgain(
    const std::function<bool(const std::string &relativePath)> &isStillRefused) {
    if (!presentation_.has_value() || filesRefused_.empty()) {
        return;
    }
    for (const std::string &file : filesRefused_) {
        if (isStillRefused(file)) {
            return; // the notice is still true of this file
        }
    }
    clear();
}

} // namespace velto
