/*
 * Tests an editor session against changes another writer makes to the Pages folder. The other
 * writer is the library driver run as a separate process. The session's store picks those changes
 * up through its folder monitor, and the view, its saves and undo history follow them. The tests
 * check that typing that continues while a change arrives is merged rather than lost, that
 * archiving the shown page moves the view without mixing text between pages, and that replaced
 * page identifiers carry over to the coordinator and histories.
 */
#include "EditorSessionFixture.h"
#include "model/Document.h"
#include "support/BuiltPrograms.h"
#include "support/ChildProcess.h"
#include "support/GenerousWait.h"
#include "support/PageFiles.h"

#include <gtest/gtest.h>

namespace velto::editor {
namespace {

using namespace std::chrono_literals;
using testing::EditorSession;

/// Another writer: the library driver saving operations into the Pages folder as a process of its own.
bool writeAsAnotherWriter(const std::filesystem::path &folder, const std::string &operations) {
    // The driver is a separately built test tool, so its writes reach the folder as they would
    // from another process.
    const std::string program = velto::testing::testToolPath("velto-library-driver");
    // The operations are passed to the tool, and the write counts as done only when it exits with
    // status 0.
    return testing::runTool({program, "write", folder.string()}, testing::currentEnvironment(), testing::generousWait,
                            operations)
               .exitStatus == 0;
}

bool contains(const std::string &text, const std::string &part) {
    // A substring check, used because the typed letters follow the expected text.
    return text.find(part) != std::string::npos;
}

/// Waits for the folder monitor's first full rescan to finish, so that the next change is reported alone.
void waitUntilSettled(EditorSession &session) {
    // First waits until the store is monitoring the folder and no refresh is in progress.
    ASSERT_TRUE(velto::testing::processEventsUntil(
        [&] { return session.store->isMonitoringFolder() && !session.store->isRefreshingFromDisk(); }));
    // The predicate never holds, so this pumps events for a full 600 ms; a refresh starting in
    // that time is then awaited by the next wait.
    velto::testing::processEventsUntil([] { return false; }, 600ms);
    ASSERT_TRUE(velto::testing::processEventsUntil([&] { return !session.store->isRefreshingFromDisk(); }));
}

TEST(EditorStoreChanges, AnotherWritersChangeWhileTypingGoesOnIsMergedAndShown) {
    EditorSession session("line one\nline two\n");
    waitUntilSettled(session);
    const Uuid page = session.store->document().currentPage.id;
    // Operation JSON asking the driver to insert a line after "line one" in this page.
    const std::string operations =
        R"({"insertLines": {")" + page.lowercaseText() + R"(": [{"after": "line one", "line": "from elsewhere"}]}})";
    ASSERT_TRUE(writeAsAnotherWriter(session.store->folderURL(), operations));

    // Typing never pauses for 0.25 s, so the coordinator's own save never comes due.
    std::u16string typed;
    const auto started = std::chrono::steady_clock::now();
    int keystroke = 0;
    // Types until the other writer's line shows or 15 s of real time pass, so the merge must
    // happen while edits are still pending.
    while (!contains(session.shownText(), "from elsewhere") && std::chrono::steady_clock::now() - started < 15s) {
        // Cycles through a to z, one letter per round.
        const char16_t letter = static_cast<char16_t>(u'a' + keystroke++ % 26);
        session.typeAtEnd(std::u16string_view(&letter, 1));
        typed += letter;
        // 100 ms of scheduler time per keystroke stays under the 0.25 s pause after which the
        // coordinator saves.
        session.scheduler.advance(100ms);
        velto::testing::processEventsUntil([] { return false; }, 20ms);
    }
    ASSERT_TRUE(contains(session.shownText(), "from elsewhere")) << "the view shows the other writer's line";
    session.typeAtEnd(u"!");
    typed += u"!";
    session.scheduler.advance(250ms); // typing stops: the text is handed over
    session.waitForSaves();

    // The other writer's line lands after "line one", and everything typed, including the "!",
    // ends up at the end.
    const std::string expected = "line one\nfrom elsewhere\nline two\n" + text::toUTF8(typed);
    EXPECT_EQ(session.shownText(), expected);
    EXPECT_EQ(session.storedText(), expected);
    EXPECT_TRUE(contains(testing::pageFileText(session.store->folderURL(), page), expected));
    EXPECT_FALSE(session.store->lastSaveErrorDescription().has_value());
    // Undo reaches back to the merge and no further: it never takes out the other writer's line.
    while (session.histories.canUndo()) {
        session.histories.undoManager()->undo();
    }
    // No beep shows that undo never tried to go past its history.
    EXPECT_EQ(session.view.beeps, 0);
    EXPECT_TRUE(contains(session.shownText(), "from elsewhere"));
}

TEST(EditorStoreChanges, AnotherWriterSwitchingTheCurrentPageMovesTheViewAndMixesNoText) {
    EditorSession session("first page\n");
    const Uuid first = session.store->document().currentPage.id;
    // Creates a second page, types on it and saves, so the other writer has a saved page to
    // archive.
    ASSERT_TRUE(session.store->createNewPage(systemClock().now()).has_value());
    session.showCurrentPage();
    session.typeAtEnd(u"second page\n");
    session.coordinator->flushPendingChanges();
    session.waitForSaves();
    const Uuid second = session.store->document().currentPage.id;
    waitUntilSettled(session);

    // The other writer archives the page shown here, so the first page becomes current.
    ASSERT_TRUE(
        writeAsAnotherWriter(session.store->folderURL(), R"({"archive": [")" + second.lowercaseText() + R"("]})"));
    // Typed after the archive but before the view moves, so this text must stay on the second
    // page.
    session.typeAtEnd(u"typed on the second page");
    ASSERT_TRUE(velto::testing::processEventsUntil([&] { return session.coordinator->loadedPageID() == first; }, 15s))
        << "the view follows the page the other writer made current";
    EXPECT_EQ(session.shownText(), "first page\n");
    session.typeAtEnd(u"more");
    // Advancing 1 s is past the save delay, so "more" is saved to the first page.
    session.scheduler.advance(1s);
    session.waitForSaves();

    const VeltoDocument &document = session.store->document();
    EXPECT_EQ(document.currentPage.id, first);
    EXPECT_EQ(document.currentPage.visibleText(), "first page\nmore");
    const VeltoPage *secondPage = findPage(document, second);
    ASSERT_NE(secondPage, nullptr);
    EXPECT_EQ(secondPage->visibleText(), "second page\ntyped on the second page") << "what was typed stays on its page";
}

TEST(EditorStoreChanges, TheEditorFollowsNewPageIdentifiers) {
    EditorSession session("text\n");
    const Uuid old = session.store->document().currentPage.id;
    Uuid renamed = old;
    // Flipping the first byte gives an identifier that differs from the old one.
    renamed.bytes[0] ^= 0xFF;
    session.typeAtEnd(u"x");
    // The signal is emitted directly, so no folder change is involved and the check right after
    // needs no waiting.
    emit session.store->pageIdentifiersReplaced({{old, renamed}});
    EXPECT_EQ(session.coordinator->loadedPageID(), renamed);
    EXPECT_EQ(session.histories.activePageID(), renamed);
    // The undo history for "x" moves to the new identifier rather than being dropped.
    EXPECT_TRUE(session.histories.canUndo());
}

} // namespace
} // namespace velto::editor
