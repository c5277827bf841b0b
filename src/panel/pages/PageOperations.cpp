// The page operations and their gate; their undo is in PageOperationsUndo.cpp.
#include "panel/pages/PageOperations.h"

#include "editor_view/view/VeltoTextView.h"
#include "page_editor/EditorCoordinator.h"
#include "panel/pages/PageEditingSession.h"
#include "panel/view/VeltoPanelView.h"
#include "platform/Clock.h"
#include "store/Store.h"
#include "ui/ArchivedPagesDeletionQuestion.h"

namespace velto {

namespace {

// Each operation reads the system clock when it runs, so every change it makes to the store is
// stamped with that moment.
Date now() {
    return systemClock().now();
}

} // namespace

// The undo ledger is bounded by undoByteLimit; every other member is a reference the caller must
// keep alive for as long as this object lives.
PageOperations::PageOperations(VeltoStore &store, editor::VeltoEditorCoordinator &editorCoordinator,
                               VeltoPanelView &panelView, PageEditingSession &pageEditingSession,
                               PageOperationsPresenter &presenter, std::size_t undoByteLimit)
    : store_(store)
    , editorCoordinator_(editorCoordinator)
    , panelView_(panelView)
    , pageEditingSession_(pageEditingSession)
    , presenter_(presenter)
    , undoLedger_(undoByteLimit) {}

PageOperations::~PageOperations() = default;

// Dereferences the panel's text view without a check: every operation that reaches here needs the
// panel to have a text view.
editor::VeltoTextView &PageOperations::textView() const {
    return *panelView_.textView();
}

// ---- the gate ----

bool PageOperations::begin() {
    // Only one operation runs at a time: a second request beeps and gets false, and its caller
    // must stop without touching the store.
    if (running_) {
        presenter_.beep();
        return false;
    }
    running_ = true;
    transitionOwedAfterOperation_ = false;
    // Pending editor changes reach the store before the operation changes it, and the text view
    // stays read-only until end() so nothing is typed into a page that is about to be replaced.
    editorCoordinator_.flushPendingChanges();
    textView().setEditable(false);
    return true;
}

void PageOperations::end() {
    running_ = false;
    const VeltoPage &current = store_.document().currentPage;
    std::optional<Uuid> shown = editorCoordinator_.loadedPageID();
    // The current page is shown again if a change from outside came in during the operation, if no
    // page is loaded, or if the loaded page is no longer the current one; otherwise the page the
    // operation showed stays.
    if (transitionOwedAfterOperation_ || !shown || *shown != current.id) {
        showCurrentPage(std::nullopt);
    }
    // A current page whose content is not loaded is left read-only.
    textView().setEditable(store_.document().currentPage.content.asLoaded() != nullptr);
    panelView_.updateEmptyPageHint();
}

void PageOperations::currentPageChangedOutsideOperation() {
    if (running_) {
        // While an operation runs, the outside change is only recorded and end() carries out the
        // transition.
        transitionOwedAfterOperation_ = true; // the operation shows the page when it ends
        return;
    }
    pageEditingSession_.transitionToCurrentPage(std::nullopt, nullptr, std::nullopt);
}

void PageOperations::leaveShownPage() {
    // Resetting the navigation session drops the page snapshot that cycling walks through, so the
    // next cycle starts from a fresh one.
    pageEditingSession_.navigation.session.reset();
    pageEditingSession_.prepareForTransition();
}

void PageOperations::showCurrentPage(std::optional<PanelFeedback> feedback,
                                     std::optional<PageEditorViewState> viewState, UndoManagerPointer undoManager) {
    // Clearing the flag means an outside change that came in earlier is covered by this
    // transition, and end() does not show the page a second time.
    transitionOwedAfterOperation_ = false;
    pageEditingSession_.transitionToCurrentPage(viewState, std::move(undoManager), std::move(feedback));
}

// ---- the operations ----

template <typename MakeChange> bool PageOperations::performUndoableChange(MakeChange makeChange, const QString &done) {
    // The view state is taken before the change so the undo entry can bring the caret back to
    // where it was.
    PageEditorViewState viewState = pageEditingSession_.currentViewState();
    auto change = makeChange();
    // When the store makes no change, nothing is shown or kept for undo, and the caller learns of
    // it through false.
    if (!change) {
        return false;
    }
    showCurrentPage(PanelFeedback::confirmation(done));
    keepForUndo(*change, viewState);
    return true;
}

void PageOperations::createNewPage() {
    // When the scope is not open, another operation is running and this request ends here.
    Scope scope(*this);
    if (!scope.isOpen()) {
        return;
    }
    leaveShownPage();
    performUndoableChange([this] { return store_.createNewPage(now()); }, QStringLiteral("New page · Ctrl+Z to undo"));
}

void PageOperations::archivePage() {
    Scope scope(*this);
    if (!scope.isOpen()) {
        return;
    }
    leaveShownPage();
    performUndoableChange([this] { return store_.archiveCurrentPage(now()); },
                          QStringLiteral("Page archived · Ctrl+Z to undo"));
}

QCoro::Task<void> PageOperations::cyclePage(bool reverse) {
    Scope scope(*this);
    if (!scope.isOpen()) {
        co_return;
    }
    // Eligible pages are archived before the next page is chosen, and the scope is checked again
    // because the operation may have gone away while waiting.
    QCoro::Task<int> archiving = store_.autoArchiveEligiblePages(now());
    co_await archiving;
    if (!scope.isAlive()) {
        co_return;
    }
    // The snapshot of pages is what cycling walks through: it stays.
    pageEditingSession_.prepareForTransition();
    PageNavigationOutcome outcome = pageEditingSession_.navigation.selectNextPage(reverse);
    // No next page leaves the current one shown and only beeps; otherwise the feedback gives the
    // selection's position and the page count, as in 2 of 5.
    if (!outcome.selection) {
        presenter_.beep();
        co_return;
    }
    showCurrentPage(PanelFeedback::pagePosition(outcome.selection->position, outcome.selection->count));
}

void PageOperations::selectPageAndOpenEditor(const Uuid &pageID) {
    {
        Scope scope(*this);
        if (!scope.isOpen()) {
            return;
        }
        leaveShownPage();
        if (store_.document().currentPage.id != pageID &&
            !performUndoableChange([this, &pageID] { return store_.selectPageOperation(pageID); },
                                   QStringLiteral("Page selected"))) {
            return; // the editor is not opened for a page that cannot be selected
        }
    }
    presenter_.openEditor();
}

QCoro::Task<void> PageOperations::restorePageFromArchive(Uuid pageID) {
    // Declared outside the scope so the editor opens after the scope has closed, and only when the
    // restore succeeded.
    bool restored = false;
    {
        Scope scope(*this);
        if (!scope.isOpen()) {
            co_return;
        }
        leaveShownPage();
        QCoro::Task<bool> restoring = store_.restoreArchivedPage(pageID, now());
        restored = co_await restoring;
        if (!scope.isAlive()) {
            co_return;
        }
        if (restored) {
            showCurrentPage(PanelFeedback::confirmation(QStringLiteral("Page restored")));
        }
    }
    if (restored) {
        presenter_.openEditor();
    }
}

QCoro::Task<void> PageOperations::archiveOtherPagesFromMenu() {
    Scope scope(*this);
    if (!scope.isOpen()) {
        co_return;
    }
    leaveShownPage();
    // A page whose save is still on its way would be read back older than the store holds it, and left
    // active; the saves land first.
    try {
        QCoro::Task<void> flushing = store_.flush();
        co_await flushing;
    } catch (const std::exception &) {
        // the save error is reported where saves report it; the pages are archived all the same
    }
    if (!scope.isAlive()) {
        co_return;
    }
    QCoro::Task<int> archiving = store_.archiveOtherPages(now());
    int count = co_await archiving;
    if (!scope.isAlive()) {
        co_return;
    }
    // Pages counted when the user confirmed may have become unreadable since: the answer still gets a reply.
    QString message = count < 1 ? QStringLiteral("No pages archived")
                                : QStringLiteral("%1 %2 archived").arg(count).arg(count == 1 ? "page" : "pages");
    presenter_.showFeedback(PanelFeedback::confirmation(message));
}

QCoro::Task<int> PageOperations::deleteConfirmedArchivedPages(std::set<Uuid> pageIDs) {
    Scope scope(*this);
    if (!scope.isOpen()) {
        co_return 0;
    }
    leaveShownPage();
    // Looked at before they go: Velto removes no file through a link, and says which it left.
    const std::size_t outside = archivedFilesOutsidePagesFolder(store_, pageIDs).size();
    QCoro::Task<int> deleting = store_.deleteConfirmedArchivedPagesAfterReload(std::move(pageIDs));
    int count = co_await deleting;
    if (!scope.isAlive()) {
        // The count goes back to the caller even when the operation has gone away, though no
        // feedback is shown then.
        co_return count;
    }
    QString message = count == 0
                          ? QStringLiteral("No archived pages deleted")
                          : QStringLiteral("%1 archived %2 deleted").arg(count).arg(count == 1 ? "page" : "pages");
    // With 2 pages deleted and 1 file outside, the message reads "2 archived pages deleted · 1
    // file outside the Pages folder kept"; with nothing deleted, no file count is added.
    if (count > 0 && outside > 0) {
        message += outside == 1 ? QStringLiteral(" · 1 file outside the Pages folder kept")
                                : QStringLiteral(" · %1 files outside the Pages folder kept").arg(outside);
    }
    showCurrentPage(PanelFeedback::confirmation(message));
    co_return count;
}

std::vector<std::filesystem::path> PageOperations::archivedFilesOutsidePagesFolder(const VeltoStore &store,
                                                                                   const std::set<Uuid> &pageIDs) {
    std::vector<std::string> relativePaths;
    for (const VeltoPage &page : store.document().pages) {
        // Requested IDs with no page in the document, and pages with no file path, add nothing.
        if (pageIDs.contains(page.id) && page.relativeFilePath) {
            relativePaths.push_back(*page.relativeFilePath);
        }
    }
    return ArchivedPagesDeletionQuestion::filesOutsidePagesFolder(store.folderURL(), relativePaths);
}

QCoro::Task<void> PageOperations::reloadFromDisk() {
    Scope scope(*this);
    if (!scope.isOpen()) {
        co_return;
    }
    // With no catch here, a failed flush ends the task with its exception before anything is
    // reloaded.
    QCoro::Task<void> flushing = store_.flush();
    co_await flushing;
    if (!scope.isAlive()) {
        co_return;
    }
    QCoro::Task<void> reloading = store_.reloadFromDisk(true, std::nullopt);
    co_await reloading;
    if (!scope.isAlive()) {
        co_return;
    }
    // The editor put what changed on disk in place around the caret: on the same page the user stays where they
    // are, not where they were when they last left the page.
    std::optional<PageEditorViewState> stayingOnPage;
    // When no page is loaded the optional never equals the ID, so no view state is kept and the
    // page opens as it was last left.
    if (editorCoordinator_.loadedPageID() == store_.document().currentPage.id) {
        stayingOnPage = pageEditingSession_.currentViewState();
    }
    // After a reload no earlier undo step is kept, neither in the text view's histories nor in the
    // ledger.
    textView().undoHistories().discardAllPageUndoHistories();
    undoLedger_.evictAll();
    showCurrentPage(PanelFeedback::confirmation(QStringLiteral("Reloaded from disk")), stayingOnPage);
}

QCoro::Task<VeltoConflictResolutionOutcome> PageOperations::resolveConflict(Uuid copyPageID,
                                                                            VeltoConflictResolution resolution) {
    // A conflict copy that is the current page, or a running operation, gives unavailable; begin()
    // is only called after the first check passes, so end() is owed only past this line.
    if (copyPageID == store_.document().currentPage.id || !begin()) {
        co_return VeltoConflictResolutionOutcome::unavailable;
    }
    // The QPointer turns null if this object is destroyed while a flush or resolution is awaited;
    // the task then returns without calling end().
    QPointer<PageOperations> self(this);
    try {
        co_await store_.flush();
    } catch (const std::exception &) {
        // A failed save leaves the editor's text in the store; the resolution still sees it.
    }
    if (!self) {
        co_return VeltoConflictResolutionOutcome::unavailable;
    }
    const Uuid currentID = store_.document().currentPage.id;
    // The ID and visible text from before the resolution show afterwards whether it switched the
    // current page or changed its text.
    const std::string textBefore = store_.document().currentPage.visibleText();
    VeltoConflictResolutionOutcome outcome = co_await store_.resolveConflict(copyPageID, resolution, now());
    if (!self) {
        co_return outcome;
    }
    const bool currentTextChanged =
        store_.document().currentPage.id != currentID || store_.document().currentPage.visibleText() != textBefore;
    // Only then is the current page's undo history reset and the page shown again; otherwise the
    // shown page and its history stay.
    if (currentTextChanged) {
        textView().undoHistories().resetUndoHistory(store_.document().currentPage.id);
        showCurrentPage(std::nullopt);
    }
    // Since showCurrentPage cleared the owed flag, end() shows the page again only if an outside
    // change arrived later or the loaded page differs from the current one.
    end();
    co_return outcome;
}

} // namespace velto
