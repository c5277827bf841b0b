// The question before archived pages are deleted says what will become of each file, and the notice after it what
// did: a file that lies outside the Pages folder, in a folder linked into it, stays where it is.
#include "support/TemporaryFolder.h"
#include "ui/ArchivedPagesDeletionQuestion.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// Each case pairs a number of archived pages with how many of their files lie outside the Pages
// folder; the wording turns on both. All inside or all outside gets its own sentence, singular or
// plural, and a mix names the outside count: 3 pages with 1 outside adds "1 page’s file lies
// outside".
TEST(ArchivedPagesDeletionQuestion, SaysWhatBecomesOfFilesInsideAndOutsideThePagesFolder) {
    struct Case {
        std::size_t count;
        std::size_t outside;
        QString message;
    };
    const Case cases[] = {
        {1, 0, QStringLiteral("This permanently deletes the archived Markdown file. This can’t be undone.")},
        {3, 0, QStringLiteral("This permanently deletes the archived Markdown files. This can’t be undone.")},
        {1, 1,
         QStringLiteral("The page’s file lies outside your Pages folder, in a linked folder: Velto removes that page "
                        "from Archived Pages and leaves its file where it is. This can’t be undone.")},
        {2, 2,
         QStringLiteral("The pages’ files lie outside your Pages folder, in a linked folder: Velto removes those "
                        "pages from Archived Pages and leaves their files where they are. This can’t be undone.")},
        {3, 1,
         QStringLiteral("This permanently deletes the archived Markdown files. 1 page’s file lies outside your Pages "
                        "folder, in a linked folder: Velto removes that page from Archived Pages and leaves its file "
                        "where it is. This can’t be undone.")},
    };
    for (const Case &test : cases) {
        ArchivedPagesDeletionQuestion question = ArchivedPagesDeletionQuestion::forCount(test.count, test.outside);
        // The streamed counts tell which case failed, since the loop would otherwise report only
        // the two strings.
        EXPECT_EQ(question.message, test.message) << test.count << " pages, " << test.outside << " outside";
    }
}

TEST(ArchivedPagesDeletionQuestion, FindsTheFilesBehindALinkAndNamesWhereTheyStay) {
    testing::TemporaryFolder folder;
    folder.writeFile("Pages/Old/inside.md", "inside\n");
    folder.writeFile("Elsewhere/Moved/outside.md", "outside\n");
    folder.writeFile("Elsewhere/linked.md", "linked\n");
    // The directory link makes Moved/outside.md reachable under Pages while its real file lies in
    // Elsewhere; linked.md is a link to a single file.
    std::filesystem::create_directory_symlink(folder / "Elsewhere/Moved", folder / "Pages/Moved");
    std::filesystem::create_symlink(folder / "Elsewhere/linked.md", folder / "Pages/linked.md");

    // The file inside and the missing file are left out; the two results keep their paths under
    // Pages, not the resolved targets.
    const std::vector<std::filesystem::path> outside = ArchivedPagesDeletionQuestion::filesOutsidePagesFolder(
        folder / "Pages", {"Old/inside.md", "Moved/outside.md", "linked.md", "Gone/missing.md"});
    EXPECT_EQ(outside,
              (std::vector<std::filesystem::path>{folder / "Pages/Moved/outside.md", folder / "Pages/linked.md"}));

    // An empty list of kept files yields no notice at all.
    EXPECT_FALSE(ArchivedPagesDeletionQuestion::keptFilesNotice({}).has_value());
    std::optional<QString> notice = ArchivedPagesDeletionQuestion::keptFilesNotice({outside.front()});
    ASSERT_TRUE(notice.has_value());
    // The notice names the file's real location, so the expected text resolves the link with
    // canonical, which also resolves any link in the temporary folder's own path.
    const QString real =
        QString::fromStdString(std::filesystem::canonical(folder / "Elsewhere/Moved/outside.md").string());
    EXPECT_EQ(*notice,
              QStringLiteral("Velto removed the page from Archived Pages. Its file lies outside your Pages folder "
                             "and stays where it is; delete it in your file manager if you no longer need "
                             "it:\n• “%1”")
                  .arg(real));
}

} // namespace
} // namespace velto
