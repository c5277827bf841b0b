/*
 * Builds the Pages & Storage page of the Settings window and carries out what its controls ask:
 * changing, resetting or revealing the Pages folder, and deleting archived pages. A folder change
 * runs as one chain of coroutines. assessAndChangePagesFolder checks nesting and assesses the
 * folder, with defaultPagesFolderAssessment doing the file work off the main thread.
 * connectionDecision and contentDecision turn the assessment into a decision, asking through host
 * alerts or the injected chooser callables, and changePagesFolder hands that decision to actions_.
 * isChangingPagesFolder_ keeps both entry points disabled for the whole chain, and only
 * endFolderChange lowers it again.
 */
#include "settings/StorageSettingsPage.h"

#include "library/folder/FolderNesting.h"
#include "platform/FileSystem.h"
#include "platform/desktop/FileManagerReveal.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsPageHost.h"
#include "settings/SettingsTasks.h"
#include "settings/SettingsTexts.h"
#include "settings/SettingsViewFactory.h"
#include "ui/ArchivedPagesDeletionQuestion.h"
#include "ui/FloatingPlacement.h"
#include "ui/HoverButton.h"
#include "ui/HoverIconButton.h"
#include "ui/VeltoUI.h"
#include "ui/VeltoUIControls.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <qcorofuture.h>

#include <optional>

namespace velto {

namespace {

using SettingsViewFactory::preferenceRow;
using SettingsViewFactory::section;
using Prominence = HoverButton::Prominence;
// Stands for an absent optional argument of SettingsViewFactory::page.
constexpr auto none = std::nullopt;

/// A folder that cannot be used as the Pages folder, found before anything is asked.
class PagesFolderInspectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Quotes the folder's last name for messages. A path ending in a separator normalizes to an empty
// filename, so its parent_path supplies the name instead: "/home/u/Notes/" gives “Notes”.
std::string quotedName(const std::filesystem::path &folder) {
    std::filesystem::path name = folder.lexically_normal().filename();
    if (name.empty()) {
        name = folder.lexically_normal().parent_path().filename();
    }
    return "“" + name.string() + "”";
}

// A folder that exists must be listable and writable, or connecting it fails late, after the questions. One
// that cannot even be looked at is left to the assessment, which tells what it finds there.
void checkFolderIsUsable(const std::filesystem::path &folder, FileSystem &files) {
    // Only a folder that has a status is held to the checks below; an empty status passes without
    // further checks.
    std::optional<FileStatus> status;
    try {
        status = files.status(folder);
    } catch (const FileSystemError &) {
        return;
    }
    if (!status) {
        return;
    }
    // The checks run in order, each throwing on its own: a file fails as not a folder before any
    // listing, and a folder that cannot be listed fails before the write check.
    if (status->type != FileType::directory) {
        throw PagesFolderInspectionError("The item " + quotedName(folder) + " isn’t a folder.");
    }
    try {
        files.contentsOfDirectory(folder);
    } catch (const FileSystemError &) {
        throw PagesFolderInspectionError("Velto can’t read the folder " + quotedName(folder) + ".");
    }
    if (files.refusesWriting(folder)) {
        throw PagesFolderInspectionError("Velto can’t write to the folder " + quotedName(folder) + ".");
    }
}

// The thrown messages are built as UTF-8, curly quotes included, so they are read back as UTF-8.
QString errorText(const std::exception &error) {
    return QString::fromUtf8(error.what());
}

} // namespace

// Runs the usability check and the assessment on Qt's thread pool with its own copy of the path,
// and waits for the future without blocking the main thread. A PagesFolderInspectionError thrown
// there reaches the caller when result() is read.
QCoro::Task<VeltoFolderConnectionAssessment> defaultPagesFolderAssessment(std::filesystem::path folder) {
    QFuture<VeltoFolderConnectionAssessment> assessing = QtConcurrent::run([folder] {
        FileSystem &files = defaultFileSystem();
        checkFolderIsUsable(folder, files);
        return VeltoPageLibrary::assessFolderConnection(folder, files);
    });
    // Named, not a temporary inside co_await: GCC destroys such temporaries twice.
    auto awaiting = qCoro(assessing);
    co_await awaiting.waitForFinished();
    co_return assessing.result();
}

// Builds no widgets. makePage does, and it must run before refresh or any action, since they all
// use the controls it creates.
StorageSettingsPage::StorageSettingsPage(const StorageSettingsActions &actions, bool isPreview,
                                         const SettingsPresenters &presenters, SettingsPageHost &host)
    : actions_(actions)
    , isPreview_(isPreview)
    , presenters_(presenters)
    , host_(host) {}

QScrollArea *StorageSettingsPage::makePage() {
    pagesFolderControl = new PathLabel;
    pagesFolderControl->setAccessibleName(QStringLiteral("Pages folder"));
    pagesFolderButton = new HoverButton;
    VeltoUI::configure(
        *pagesFolderButton, QStringLiteral("Change…"), Prominence::plain, [this] { runDetached(choosePagesFolder()); },
        QStringLiteral("Choose where Velto stores Markdown page files."));
    // The menu is never placed in a layout, so it takes the settings window as its Qt parent and
    // is deleted with that window.
    pagesFolderActionsMenu = new QMenu(QStringLiteral("Pages folder actions"), host_.pageWindow());
    revealPagesFolderAction = pagesFolderActionsMenu->addAction(QStringLiteral("Show in File Manager"));
    connect(revealPagesFolderAction, &QAction::triggered, this, [this] { revealPagesFolder(); });
    resetPagesFolderAction = pagesFolderActionsMenu->addAction(QStringLiteral("Reset to Default"));
    connect(resetPagesFolderAction, &QAction::triggered, this, [this] { resetPagesFolder(); });
    pagesFolderActionsButton = new HoverIconButton;
    VeltoUI::configure(*pagesFolderActionsButton, QStringLiteral("ellipsis"), QStringLiteral("Pages folder actions"),
                       [this] {
                           // A running shortcut recording ends before the menu opens, as it does
                           // before every other action of this page.
                           host_.endRecording();
                           showPagesFolderActions();
                       });

    auto *folderControl = new QWidget;
    auto *folderLayout = new QVBoxLayout(folderControl);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(static_cast<int>(VeltoUI::Metrics::spacing10));
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(static_cast<int>(VeltoUI::Metrics::spacing8));
    pathRow->addWidget(pagesFolderControl, 1);
    pathRow->addWidget(pagesFolderActionsButton);
    folderLayout->addLayout(pathRow);
    folderLayout->addWidget(pagesFolderButton, 0, Qt::AlignRight);

    archiveSizeLabel = new QLabel;
    archiveSizeLabel->setFont(VeltoUI::systemFont(VeltoUI::Typography::smallSystemFontSize() - 1));
    archiveSizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    archiveSizeLabel->setAccessibleName(QStringLiteral("Archived pages storage"));
    deleteArchivedPagesButton = new HoverButton;
    // The title is made for zero pages at first; refresh puts in the real count.
    VeltoUI::configure(
        *deleteArchivedPagesButton, SettingsTexts::deleteArchivedPagesTitle(0), Prominence::plain,
        [this] { runDetached(confirmDeleteArchivedPages()); },
        QStringLiteral("Permanently delete every archived Markdown file."));
    auto *archiveControl = new QWidget;
    auto *archiveLayout = new QVBoxLayout(archiveControl);
    archiveLayout->setContentsMargins(0, 0, 0, 0);
    archiveLayout->setSpacing(static_cast<int>(VeltoUI::Metrics::spacing4));
    archiveLayout->addWidget(deleteArchivedPagesButton, 0, Qt::AlignRight);
    archiveLayout->addWidget(archiveSizeLabel, 0, Qt::AlignRight);

    return SettingsViewFactory::page(
        QStringLiteral("Pages & Storage"), none,
        {section(QStringLiteral("Files"),
                 QStringLiteral("Each page is stored as a Markdown file you can sync or edit anywhere."),
                 {SettingsViewFactory::stackedPreferenceRow(
                      QStringLiteral("Pages folder"),
                      QStringLiteral("Choose where Velto stores its Markdown files. Use a synced folder to access "
                                     "them across computers."),
                      folderControl),
                  preferenceRow(QStringLiteral("Archived pages"),
                                QStringLiteral("Archived Markdown files remain available until you delete them."),
                                archiveControl)})});
}

// Rereads the folder and the archive on every call. It also runs through host_.refresh in the
// middle of a folder change, which is why each enable below checks isChangingPagesFolder_.
void StorageSettingsPage::refresh() {
    std::filesystem::path folder = actions_.pagesFolderURL();
    pagesFolderControl->setPath(QString::fromStdString(folder.string()));
    // Reset is offered only while no change runs and the current folder differs from the default
    // one.
    resetPagesFolderAction->setEnabled(!isChangingPagesFolder_ &&
                                       !SettingsTexts::isSameFolder(folder, VeltoPageLibrary::defaultFolderURL()));
    pagesFolderButton->setEnabled(!isChangingPagesFolder_ && !isPreview_);

    VeltoArchiveSnapshot snapshot = actions_.archiveSnapshot();
    std::size_t count = snapshot.pageIDs.size();
    QString sizeText = SettingsTexts::archiveSizeText(snapshot.totalBytes);
    archiveSizeLabel->setText(sizeText);
    archiveSizeLabel->setAccessibleDescription(SettingsTexts::archiveAccessibilityValue(count, sizeText));
    QString title = SettingsTexts::deleteArchivedPagesTitle(count);
    deleteArchivedPagesButton->setText(title);
    deleteArchivedPagesButton->setAccessibleName(title);
    bool canDelete = actions_.canDeleteArchivedPages();
    // For example, a snapshot of 3 pages titles the button for 3. With 0 pages, with deletion
    // refused, or in the preview, the button stays off.
    deleteArchivedPagesButton->setEnabled(canDelete && count != 0 && !isPreview_);
}

// The picker starts at the current folder. An empty optional means it was cancelled, and if the
// page was destroyed while it was open, the result is dropped.
QCoro::Task<void> StorageSettingsPage::choosePagesFolder() {
    host_.endRecording();
    QPointer<StorageSettingsPage> self = this;
    auto choosing = presenters_.choosePagesFolder(host_.pageWindow(), actions_.pagesFolderURL());
    std::optional<std::filesystem::path> folder = co_await choosing;
    if (self && folder) {
        QCoro::Task<void> changing = self->assessAndChangePagesFolder(*folder);
        co_await changing;
    }
}

// Goes through the same assessment and questions as a chosen folder, with the default folder as
// the choice.
void StorageSettingsPage::resetPagesFolder() {
    runDetached(assessAndChangePagesFolder(VeltoPageLibrary::defaultFolderURL()));
}

// The callback reports whether the folder was shown. Only a failure is answered: the
// no-file-manager text becomes the warning's title, with an empty message.
void StorageSettingsPage::revealPagesFolder() {
    std::filesystem::path folder = actions_.pagesFolderURL();
    QPointer<StorageSettingsPage> self = this;
    presenters_.revealFolder(folder, [self, folder](bool shown) {
        if (self && !shown) {
            runDetached(self->host_.presentWarning(QString::fromStdString(fileManager::noFileManagerMessage(folder)),
                                                   QString()));
        }
    });
}

void StorageSettingsPage::showPagesFolderActions() {
    // The button's global rectangle anchors the menu. Without a screen, the button itself serves
    // as the available area, so placement still gets a rectangle.
    QRect button(pagesFolderActionsButton->mapToGlobal(QPoint(0, 0)), pagesFolderActionsButton->size());
    QScreen *screen = pagesFolderActionsButton->screen();
    QRect available = screen != nullptr ? screen->availableGeometry() : button;
    pagesFolderActionsMenu->popup(
        FloatingPlacement::buttonMenuOrigin(button, pagesFolderActionsMenu->sizeHint(), available));
}

// Ends a change whichever way it went. host_.refresh then rereads every page, and with the flag
// now false, the reset action is enabled again by its own rule.
void StorageSettingsPage::endFolderChange() {
    isChangingPagesFolder_ = false;
    pagesFolderButton->setEnabled(!isPreview_);
    // Disabling the button moved the focus on to the next control; the user who chose "Change…" by keyboard
    // finds it where it was.
    if (folderButtonHadFocus_ && pagesFolderButton->isEnabled()) {
        pagesFolderButton->setFocus(Qt::OtherFocusReason);
    }
    folderButtonHadFocus_ = false;
    host_.refresh();
}

QCoro::Task<void> StorageSettingsPage::assessAndChangePagesFolder(std::filesystem::path folder) {
    // A second request while a change runs is dropped, not queued.
    if (isChangingPagesFolder_) {
        co_return;
    }
    host_.endRecording();
    // Both entry points stay disabled until the change ends, whatever refreshes run meanwhile.
    isChangingPagesFolder_ = true;
    // The focus is read before the button is disabled, because disabling moves it away.
    folderButtonHadFocus_ = pagesFolderButton->window()->focusWidget() == pagesFolderButton;
    pagesFolderButton->setEnabled(false);
    resetPagesFolderAction->setEnabled(false);
    QPointer<StorageSettingsPage> self = this;
    const QString inspectionTitle = QStringLiteral("Couldn’t inspect pages folder");
    VeltoFolderConnectionDecision decision;
    std::optional<QString> failure;
    try {
        QCoro::Task<VeltoFolderConnectionAssessment> assessing = assess(folder);
        VeltoFolderConnectionAssessment assessment = co_await assessing;
        // The page may be gone after the assessment; in that case nothing else is touched.
        if (!self) {
            co_return;
        }
        QCoro::Task<VeltoFolderConnectionDecision> deciding = connectionDecision(assessment);
        decision = co_await deciding;
    } catch (const std::exception &error) {
        // co_await cannot appear in a catch handler, so the error text is kept and the warning is
        // awaited after the try.
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    // Inspection failures, such as a nesting refusal or an unusable folder, end the change first
    // and are then shown under the inspection title.
    if (failure) {
        endFolderChange();
        QCoro::Task<void> warning = host_.presentWarning(inspectionTitle, *failure);
        co_await warning;
        co_return;
    }
    // A cancelled decision ends the change quietly, with no warning.
    if (decision.isCancel()) {
        endFolderChange();
        co_return;
    }
    // changePagesFolder calls endFolderChange itself, on success and on failure alike.
    QCoro::Task<void> changing = changePagesFolder(decision);
    co_await changing;
}

// The nesting check against the current Pages folder runs on the main thread before any
// assessment. Its refusal is thrown, so assessAndChangePagesFolder shows it as an inspection
// failure.
QCoro::Task<VeltoFolderConnectionAssessment> StorageSettingsPage::assess(std::filesystem::path folder) {
    // Nested libraries would adopt each other's files: refused before anything is asked.
    if (std::optional<std::string> refusal =
            VeltoPageLibrary::nestingRefusal(folder, actions_.pagesFolderURL(), defaultFileSystem())) {
        throw PagesFolderInspectionError(*refusal);
    }
    QCoro::Task<VeltoFolderConnectionAssessment> assessing = actions_.assessPagesFolder(folder);
    VeltoFolderConnectionAssessment assessment = co_await assessing;
    co_return assessment;
}

QCoro::Task<VeltoFolderConnectionDecision>
StorageSettingsPage::connectionDecision(VeltoFolderConnectionAssessment assessment) {
    using Builder = std::optional<VeltoFolderConnectionDecision>;
    // The decision comes from one of three sources, in this order: a decision the assessment
    // settles without asking, the injected chooser when one is set, and otherwise the alerts of
    // presentFolderConnectionChoice.
    Builder direct = VeltoFolderConnectionDecisionBuilder::directDecision(assessment);
    VeltoFolderConnectionDecision decision;
    if (direct) {
        decision = *direct;
    } else if (actions_.choosePagesFolderConnection) {
        QCoro::Task<VeltoFolderConnectionDecision> choosing = actions_.choosePagesFolderConnection(assessment);
        decision = co_await choosing;
    } else {
        QCoro::Task<VeltoFolderConnectionPromptChoice> asking = presentFolderConnectionChoice(assessment);
        VeltoFolderConnectionPromptChoice choice = co_await asking;
        std::optional<VeltoFolderConnectionAssessment> subfolder;
        // For the managed subfolder, that path under the selected folder is assessed in turn,
        // passing the nesting check again. It is then given to the builder along with the first
        // assessment.
        if (choice == VeltoFolderConnectionPromptChoice::useManagedSubfolder) {
            QCoro::Task<VeltoFolderConnectionAssessment> assessing =
                assess(assessment.selectedFolderURL / VeltoFolderConnectionDecisionBuilder::managedSubfolderName);
            subfolder = co_await assessing;
        }
        decision = VeltoFolderConnectionDecisionBuilder::decision(assessment, choice, subfolder);
    }
    // Every decision, direct ones included, then passes through contentDecision, which asks only
    // when the decision copies the current library.
    QCoro::Task<VeltoFolderConnectionDecision> settling = contentDecision(decision, assessment);
    VeltoFolderConnectionDecision settled = co_await settling;
    co_return settled;
}

QCoro::Task<VeltoFolderConnectionPromptChoice>
StorageSettingsPage::presentFolderConnectionChoice(VeltoFolderConnectionAssessment assessment) {
    QPointer<StorageSettingsPage> self = this;
    // The first button picks the managed subfolder at once. The second opens another alert to
    // confirm using the whole folder, where the first button confirms. Any other response cancels,
    // and so does a page destroyed in the meantime.
    QCoro::Task<int> asking = host_.presentAlert(SettingsTexts::folderConnectionQuestion(assessment));
    int response = co_await asking;
    if (response == firstButtonResponse) {
        co_return VeltoFolderConnectionPromptChoice::useManagedSubfolder;
    }
    if (response != secondButtonResponse || !self) {
        co_return VeltoFolderConnectionPromptChoice::cancel;
    }
    QCoro::Task<int> confirming = host_.presentAlert(SettingsTexts::entireFolderConfirmation(assessment));
    int confirmation = co_await confirming;
    co_return confirmation == firstButtonResponse ? VeltoFolderConnectionPromptChoice::useEntireFolder
                                                  : VeltoFolderConnectionPromptChoice::cancel;
}

QCoro::Task<VeltoFolderConnectionDecision>
StorageSettingsPage::contentDecision(VeltoFolderConnectionDecision decision, VeltoFolderConnectionAssessment original) {
    // Only a copy of the current library reaches the content question; cancels and other
    // operations pass through unchanged.
    if (decision.isCancel() || decision.selection->operation != VeltoFolderConnectionOperation::copyCurrentLibrary) {
        co_return decision;
    }
    VeltoFolderConnectionAssessment destination = original;
    // When the destination is not the folder assessed first, it is assessed afresh, so that the
    // content question is about the destination itself.
    if (!SettingsTexts::isSameFolder(decision.selection->destinationURL, original.selectedFolderURL)) {
        QCoro::Task<VeltoFolderConnectionAssessment> assessing = assess(decision.selection->destinationURL);
        destination = co_await assessing;
    }
    VeltoFolderContentChoice choice = VeltoFolderContentChoice::cancel;
    if (actions_.choosePagesFolderContent) {
        QCoro::Task<VeltoFolderContentChoice> choosing = actions_.choosePagesFolderContent(destination);
        choice = co_await choosing;
    } else {
        QCoro::Task<int> asking = host_.presentAlert(SettingsTexts::folderContentQuestion(destination));
        int response = co_await asking;
        // The first button uses what is in the selected folder, the second copies the current
        // pages in, and any other response cancels. The builder folds the choice into the
        // decision.
        choice = response == firstButtonResponse    ? VeltoFolderContentChoice::useSelectedFolder
                 : response == secondButtonResponse ? VeltoFolderContentChoice::copyCurrentPages
                                                    : VeltoFolderContentChoice::cancel;
    }
    co_return VeltoFolderConnectionDecisionBuilder::applyingContentChoice(decision, choice);
}

// As in assessAndChangePagesFolder, the failure text is kept and acted on after the try. The
// warning is requested before endFolderChange and awaited after it, so the controls are back
// before the alert is dismissed.
QCoro::Task<void> StorageSettingsPage::changePagesFolder(VeltoFolderConnectionDecision decision) {
    QPointer<StorageSettingsPage> self = this;
    std::optional<QString> failure;
    try {
        QCoro::Task<void> changing = actions_.onPagesFolderChange(decision);
        co_await changing;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        QCoro::Task<void> warning = host_.presentWarning(QStringLiteral("Couldn’t change pages folder"), *failure);
        endFolderChange();
        co_await warning;
        co_return;
    }
    endFolderChange();
}

// Rechecks what refresh checked, since the state may have changed since the button was last
// refreshed. A refused deletion beeps, and an empty archive does nothing.
QCoro::Task<void> StorageSettingsPage::confirmDeleteArchivedPages() {
    host_.endRecording();
    if (!actions_.canDeleteArchivedPages()) {
        presenters_.beep();
        co_return;
    }
    VeltoArchiveSnapshot snapshot = actions_.archiveSnapshot();
    std::size_t count = snapshot.pageIDs.size();
    if (count == 0) {
        co_return;
    }
    // Looked at before they go: Velto removes no file through a link, and says which it left.
    const std::vector<std::filesystem::path> outside = actions_.archivedFilesOutsidePagesFolder(snapshot.pageIDs);
    // The wording depends on the page count and on how many files lie outside the folder. The
    // question's button comes first, so firstButtonResponse is the only answer that deletes.
    ArchivedPagesDeletionQuestion question = ArchivedPagesDeletionQuestion::forCount(count, outside.size());
    SettingsAlert alert;
    alert.title = question.title;
    alert.message = question.message;
    alert.buttons = {question.button, QStringLiteral("Cancel")};
    QPointer<StorageSettingsPage> self = this;
    QCoro::Task<int> asking = host_.presentAlert(alert);
    int response = co_await asking;
    if (!self || response != firstButtonResponse) {
        co_return;
    }
    // The button stays off during the deletion; the refresh afterwards sets it by the usual rule.
    deleteArchivedPagesButton->setEnabled(false);
    std::optional<QString> failure;
    try {
        QCoro::Task<int> deleting = actions_.onDeleteConfirmedArchivedPages(snapshot.pageIDs);
        co_await deleting;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    // A failure beeps and uses the error's own sentence as the title. The page is refreshed before
    // the alert is awaited, so it shows whatever remains.
    if (failure) {
        presenters_.beep();
        // The alert of the error itself: its sentence is the title.
        QCoro::Task<void> warning = host_.presentWarning(*failure, QString());
        host_.refresh();
        co_await warning;
        co_return;
    }
    host_.refresh();
    // The notice comes after the refresh, and only when keptFilesNotice returns text. Its title is
    // singular for exactly one outside file.
    if (std::optional<QString> kept = ArchivedPagesDeletionQuestion::keptFilesNotice(outside)) {
        SettingsAlert notice;
        notice.title = outside.size() == 1 ? QStringLiteral("A File Was Kept Outside Your Pages Folder")
                                           : QStringLiteral("Some Files Were Kept Outside Your Pages Folder");
        notice.message = *kept;
        notice.buttons = {QStringLiteral("OK")};
        QCoro::Task<int> telling = host_.presentAlert(notice);
        co_await telling;
    }
}

} // namespace velto
