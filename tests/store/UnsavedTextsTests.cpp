// What a quit keeps when its final save fails: the typed text the store holds on no disk, written outside the Pages
// folder, and nothing when the save went through.
#include "StoreTestSupport.h"
#include "library/folder/PageFileNaming.h"
#include "library/folder/PageFileSize.h"
#include "library/unsaved/UnsavedTextFiles.h"
#include "model/ContentChecksum.h"
#include "model/PageArchiveState.h"
#include "store/ProductionLibraryOperations.h"
#include "store/Store.h"
#include "store/UnsavedTexts.h"
#include "support/ChildProcess.h"
#include "support/FailingFileSystem.h"
#include "support/StoreHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing::documentOf;
using testing::observe;
using testing::processEventsUntil;
using testing::textPage;

/// A save that the Pages folder or the page's size refuses, every time.
VeltoStore::SaveOperation refusingSaves(std::function<void(const std::filesystem::path &)> refuse) {
    return [refuse](const VeltoSaveRequest &, std::filesystem::path folder) -> QCoro::Task<VeltoSaveResult> {
        refuse(folder);
        co_return VeltoSaveResult{};
    };
}

/// Flushes the store and answers the error the flush ended with (empty when it succeeded).
std::string flushError(VeltoStore &store) {
    auto completion = observe(store.flush());
    EXPECT_TRUE(processEventsUntil([&] { return completion->finished; }, 10s));
    return completion->error ? completion->errorText() : std::string();
}

TEST(UnsavedTexts, TextASaveRefusesIsKeptWholeOutsideThePagesAndStaysHeld) {
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &)> refuse;
    };
    const Case causes[] = {
        {"a Pages folder that refuses writes",
         [](const std::filesystem::path &folder) { throw FileSystemError(EROFS, folder / "page.md", "Writing"); }},
        {"a page too large to save",
         [](const std::filesystem::path &folder) {
             throw VeltoPageLibrary::PageFileTooLargeError(folder / "page.md");
         }},
    };
    for (const Case &cause : causes) {
        for (bool fallbackFails : {false, true}) {
            SCOPED_TRACE(std::string(cause.name) + (fallbackFails ? ", the fallback failing" : ""));
            testing::StoreHarness harness;
            harness.folder = harness.temporary / "absent"; // no folder monitor
            testing::FailingFileSystem fileSystem;
            if (fallbackFails) {
                fileSystem.failFromOperation(1, ENOSPC);
            }
            VeltoStore::Environment environment;
            environment.saveOperation = refusingSaves(cause.refuse);
            VeltoStore &store = harness.openStore(std::move(environment),
                                                  VeltoLibraryLoadResult::loaded(documentOf(textPage("start\n"))));
            EXPECT_FALSE(holdsUnsavedText(store));

            store.setText("start\ntyped words\n", systemClock().now());
            EXPECT_FALSE(flushError(store).empty()) << "the refused save must fail the flush";
            ASSERT_TRUE(holdsUnsavedText(store));

            const std::filesystem::path folder = harness.temporary / "Unsaved Text";
            VeltoKeptTexts kept;
            keepUnsavedTexts(store, fileSystem, folder, systemClock().now(), kept);
            store.setText("start\ntyped words\nand more\n", systemClock().now());
            keepUnsavedTexts(store, fileSystem, folder, systemClock().now(), kept);
            if (fallbackFails) {
                EXPECT_TRUE(kept.files.empty());
                ASSERT_EQ(kept.failures.size(), 2u);
                EXPECT_NE(kept.failures.front().find("No space left on device"), std::string::npos);
                EXPECT_TRUE(lastKeepFailed(kept));
                EXPECT_TRUE(kept.notKept.contains(store.document().currentPage.id));
            } else {
                EXPECT_FALSE(lastKeepFailed(kept));
                ASSERT_EQ(kept.files.size(), 1u) << "one file a page, written again as the text changes";
                EXPECT_TRUE(kept.failures.empty());
                const std::filesystem::path file = kept.files.at(store.document().currentPage.id).file;
                EXPECT_EQ(file.parent_path(), folder);
                EXPECT_EQ(testing::readWholeFile(file.string()), "start\ntyped words\nand more\n");
            }
            EXPECT_TRUE(holdsUnsavedText(store)) << "the text stays held for the save the store still owes";
            EXPECT_EQ(store.document().currentPage.visibleText(), "start\ntyped words\nand more\n");
        }
    }
}

// A private page's kept text is private: the kept file takes the read permissions of the page's file, which the
// store names with each unsaved text. A later keep that succeeds clears the failure of an earlier one.
TEST(UnsavedTexts, AKeptFileIsAsPrivateAsItsPage) {
    testing::TemporaryFolder temporary;
    const std::filesystem::path page = temporary / "Pages" / "private.md";
    std::filesystem::create_directories(page.parent_path());
    std::ofstream(page) << "private words\n";
    std::filesystem::permissions(page, std::filesystem::perms(0600));
    const Uuid pageID = Uuid::random();
    VeltoKeptTexts kept;
    kept.notKept[pageID] = "an earlier keep failed";

    keepUnsavedTexts({{pageID, CopyOnWriteText("private words\nmore\n"), page}}, defaultFileSystem(),
                     temporary / "Unsaved Text", systemClock().now(), kept);

    ASSERT_EQ(kept.files.size(), 1u);
    EXPECT_EQ(std::filesystem::status(kept.files.at(pageID).file).permissions(), std::filesystem::perms(0600));
    EXPECT_FALSE(lastKeepFailed(kept));
}

// A store whose saves went through holds nothing unsaved, and a quit keeps nothing beside the pages.
TEST(UnsavedTexts, ASavedStoreKeepsNothing) {
    testing::StoreHarness harness;
    harness.folder = harness.temporary / "absent";
    VeltoStore::Environment environment;
    environment.saveOperation = testing::quietSuccessfulSaves();
    VeltoStore &store =
        harness.openStore(std::move(environment), VeltoLibraryLoadResult::loaded(documentOf(textPage("start\n"))));
    store.setText("start\nsaved\n", systemClock().now());
    EXPECT_EQ(flushError(store), "");
    EXPECT_FALSE(holdsUnsavedText(store));
    VeltoKeptTexts kept;
    keepUnsavedTexts(store, defaultFileSystem(), harness.temporary / "Unsaved Text", systemClock().now(), kept);
    EXPECT_TRUE(kept.files.empty());
    EXPECT_FALSE(std::filesystem::exists(harness.temporary / "Unsaved Text"));
}

// A kept file is Velto's only while it holds what was kept there: someone who wrote into it meanwhile keeps it, as
// the text goes into a new file and the file is not taken back once the page is saved.
TEST(UnsavedTexts, AKeptFileIsWrittenOverOrTakenBackOnlyWhileItHoldsWhatWasKept) {
    for (bool writtenInto : {false, true}) {
        SCOPED_TRACE(writtenInto ? "someone wrote into the kept file" : "the kept file as it was written");
        testing::TemporaryFolder scratch;
        const std::filesystem::path folder = scratch / "Unsaved Text";
        FileSystem &fileSystem = defaultFileSystem();
        const Uuid pageID = Uuid::random();
        VeltoKeptTexts kept;
        keepUnsavedTexts({{pageID, CopyOnWriteText("first"), std::nullopt}}, fileSystem, folder, systemClock().now(),
                         kept);
        const std::filesystem::path first = kept.files.at(pageID).file;
        if (writtenInto) {
            scratch.writeFile("Unsaved Text/" + first.filename().string(), "first, and a note of the user's");
        }

        keepUnsavedTexts({{pageID, CopyOnWriteText("first and second"), std::nullopt}}, fileSystem, folder,
                         systemClock().now(), kept);
        const std::filesystem::path second = kept.files.at(pageID).file;
        EXPECT_EQ(second == first, !writtenInto);
        EXPECT_EQ(testing::readWholeFile(second.string()), "first and second");

        withdrawKeptTexts(fileSystem, folder, kept); // the page was saved after all
        EXPECT_TRUE(kept.failures.empty());
        EXPECT_FALSE(std::filesystem::exists(second));
        std::vector<std::filesystem::path> named = VeltoPageLibrary::unsavedTextFilesToName(fileSystem, folder);
        if (writtenInto) {
            EXPECT_EQ(testing::readWholeFile(first.string()), "first, and a note of the user's");
            EXPECT_EQ(named, std::vector<std::filesystem::path>{first});
        } else {
            EXPECT_TRUE(named.empty());
        }
    }
}

template <typename T> T awaitValue(QCoro::Task<T> task) {
    auto completion = observe(std::move(task));
    EXPECT_TRUE(processEventsUntil([&] { return completion->finished; }, 10s));
    EXPECT_FALSE(completion->error) << completion->errorText();
    return std::move(*completion->value);
}

/// The text of every page file of the folder, joined.
std::string pageFilesText(const std::filesystem::path &folder) {
    std::string text;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".md") {
            text += testing::readWholeFile(entry.path().string());
        }
    }
    return text;
}

// A text that a quit kept for a page goes back into that page at the next launch, and its file goes once the page is
// saved. A page changed elsewhere meanwhile keeps that change, and the kept text becomes a conflict copy beside it:
// neither is written over. A page that holds every line already takes nothing and the file goes at once; an older file
// of the page goes where the newer text holds every line of it; a text whose page is gone is named to the user instead.
TEST(UnsavedTexts, ATextKeptForAPageGoesBackIntoItAtTheNextLaunch) {
    enum class Meanwhile { nothing, fileChanged, pageHoldsEveryLine, pageGone, olderTextKeptToo };
    struct Case {
        const char *name;
        Meanwhile meanwhile;
        bool goesBack;
    };
    const Case cases[] = {
        {"nothing changed", Meanwhile::nothing, true},
        {"the page's file changed meanwhile", Meanwhile::fileChanged, true},
        {"the page holds every line already", Meanwhile::pageHoldsEveryLine, false},
        {"the page is gone", Meanwhile::pageGone, false},
        {"an older text of the page was kept too", Meanwhile::olderTextKeptToo, true},
    };
    const std::string kept = "first words\ntyped while the folder refused\nand more\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::StoreHarness harness;
        const VeltoPage typedInto = textPage("first words\n");
        testing::writeLibrary(harness.folder, documentOf(typedInto, {textPage("other\n")}));
        const VeltoLibraryLoadResult written = awaitValue(productionLoadOperation(harness.folder));
        const std::filesystem::path pageFile =
            harness.folder / VeltoPageLibrary::pageFileName(
                                 VeltoPageLibrary::namingRecord(*findPage(written.asLoaded()->document, typedInto.id)));
        const std::string underTheText = testing::readWholeFile(pageFile.string());
        const std::filesystem::path keptFolder = harness.temporary / "Unsaved Text";
        FileSystem &fileSystem = defaultFileSystem();
        const VeltoPageLibrary::KeptTextPage page{c.meanwhile == Meanwhile::pageGone ? Uuid::random() : typedInto.id,
                                                  contentChecksum(underTheText)};
        std::optional<std::filesystem::path> older;
        if (c.meanwhile == Meanwhile::olderTextKeptToo) {
            older = VeltoPageLibrary::keepUnsavedText(fileSystem, keptFolder,
                                                      "first words\ntyped while the folder refused\n",
                                                      systemClock().now(), std::nullopt, page);
        }
        const std::filesystem::path file =
            VeltoPageLibrary::keepUnsavedText(fileSystem, keptFolder, kept, systemClock().now(), std::nullopt, page);
        if (c.meanwhile == Meanwhile::fileChanged) {
            std::ofstream(pageFile, std::ios::app) << "changed elsewhere\n";
        } else if (c.meanwhile == Meanwhile::pageHoldsEveryLine) {
            std::ofstream(pageFile, std::ios::app) << "typed while the folder refused\nand more\n";
        }
        EXPECT_TRUE(VeltoPageLibrary::unsavedTextFilesToName(fileSystem, keptFolder).empty())
            << "a text on its way back into its page is named";

        VeltoStore &store = harness.openStore({}, awaitValue(productionLoadOperation(harness.folder)));
        VeltoKeptTexts keptTexts;
        const std::vector<Uuid> back =
            bringKeptTextsHome(store, fileSystem, keptFolder, systemClock().now(), keptTexts);

        EXPECT_EQ(back, c.goesBack ? std::vector<Uuid>{typedInto.id} : std::vector<Uuid>{});
        if (older) {
            EXPECT_FALSE(std::filesystem::exists(*older)) << "the newer text holds every line of the older one";
        }
        if (c.meanwhile == Meanwhile::pageGone) {
            EXPECT_EQ(VeltoPageLibrary::unsavedTextFilesToName(fileSystem, keptFolder),
                      std::vector<std::filesystem::path>{file});
            EXPECT_TRUE(VeltoPageLibrary::keptTextsOfPages(fileSystem, keptFolder).empty());
        } else if (!c.goesBack) {
            EXPECT_FALSE(std::filesystem::exists(file)) << "a text its page holds stayed";
        } else {
            const bool beside = c.meanwhile == Meanwhile::fileChanged;
            EXPECT_EQ(findPage(store.document(), typedInto.id)->visibleText(),
                      beside ? "first words\nchanged elsewhere\n" : kept);
            EXPECT_EQ(flushError(store), "");
            EXPECT_EQ(testing::readWholeFile(pageFile.string()).find(kept) != std::string::npos, !beside);
            EXPECT_NE(pageFilesText(harness.folder).find(kept), std::string::npos) << "the kept text is in no page";
            if (beside) {
                EXPECT_NE(testing::readWholeFile(pageFile.string()).find("changed elsewhere"), std::string::npos)
                    << "the other change was written over";
            }
            EXPECT_TRUE(std::filesystem::exists(file)) << "the kept file went before the page was saved";
            withdrawKeptTexts(fileSystem, keptFolder, keptTexts);
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_TRUE(VeltoPageLibrary::keptTextsOfPages(fileSystem, keptFolder).empty());
            EXPECT_TRUE(VeltoPageLibrary::unsavedTextFilesToName(fileSystem, keptFolder).empty());
        }
        harness.store.reset();
        testing::processEventsFor(50ms);
    }
}

// A page whose only change is its archive flag holds nothing typed: while saves fail, nothing of it is kept.
TEST(UnsavedTexts, APageArchivedByTheLimitIsNoUnsavedText) {
    testing::StoreHarness harness;
    harness.folder = harness.temporary / "absent";
    VeltoStore::Environment environment;
    environment.saveOperation = refusingSaves(
        [](const std::filesystem::path &folder) { throw FileSystemError(EACCES, folder / "page.md", "Saving"); });
    const VeltoPage older = textPage("archive me\n", dateFromSecondsSince1970(1'600'000'000));
    VeltoStore &store = harness.openStore(
        std::move(environment),
        VeltoLibraryLoadResult::loaded(documentOf(textPage("current\n"), {textPage("newer\n"), older})), 1);
    ASSERT_TRUE(isArchivedPage(*findPage(store.document(), older.id))) << "the limit archived nothing";
    EXPECT_FALSE(flushError(store).empty());
    EXPECT_FALSE(holdsUnsavedText(store));
}

} // namespace
} // namespace velto
