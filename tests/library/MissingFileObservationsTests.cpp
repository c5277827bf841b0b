/*
 * Stores one JSON file per page under ".velto/missing-files", named by the page's ID in lower
 * case, and loads them back into a map keyed by page ID. The load skips names that do not end in
 * lower-case ".json", keeps the earliest sighting when several files name one page, and throws on
 * a file it cannot decode. Removing an observation swallows both an absent file and a failed
 * removal. A write of several observations stops at its first failure.
 */
#include "library/metadata/MissingFileObservations.h"

#include "LibraryTestValues.h"
#include "support/FailingFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace velto::librarytesting;
using namespace VeltoPageLibrary;
using velto::VeltoMissingFileObservation;
using velto::testing::FailingFileSystem;
using velto::testing::TemporaryFolder;

TEST(MissingFileObservations, NoDirectoryMeansNoObservationsAndEmptyWriteCreatesNothing) {
    TemporaryFolder temporary;
    EXPECT_TRUE(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()).empty());
    // An empty write leaves no trace, so not even the ".velto" folder is created.
    persistMissingFileObservations({}, temporary.path(), velto::defaultFileSystem());
    EXPECT_FALSE(temporary.exists(".velto"));
}

TEST(MissingFileObservations, WrittenObservationsLoadBackByPage) {
    TemporaryFolder temporary;
    VeltoMissingFileObservation first{uuid("a1"), "a.md", at(100)};
    VeltoMissingFileObservation second{uuid("b2"), "Notes/b.md", at(200)};
    persistMissingFileObservations({first, second}, temporary.path(), velto::defaultFileSystem());
    // The file's name comes from the page ID alone, so a later write for the same page lands on
    // the same file.
    EXPECT_TRUE(temporary.exists(".velto/missing-files/" + uuid("a1").lowercaseText() + ".json"));
    auto loaded = loadMissingFileObservations(temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(loaded,
              (std::map<velto::Uuid, VeltoMissingFileObservation>{{first.pageID, first}, {second.pageID, second}}));

    // The same ID "a1" with a new path and time overwrites the earlier file rather than adding a
    // second one.
    VeltoMissingFileObservation replaced{uuid("a1"), "moved.md", at(300)};
    persistMissingFileObservations({replaced}, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()).at(uuid("a1")), replaced);
}

TEST(MissingFileObservations, EarlierSightingWinsAndUpperCaseExtensionIsIgnored) {
    TemporaryFolder temporary;
    VeltoMissingFileObservation later{uuid("a1"), "a.md", at(500)};
    VeltoMissingFileObservation earlier{uuid("a1"), "a.md", at(100)};
    // The file names do not matter. Both files hold page "a1", and the one seen at 100 beats the
    // one at 500, whichever is read first.
    temporary.writeFile(".velto/missing-files/one.json", later.encode());
    temporary.writeFile(".velto/missing-files/two.json", earlier.encode());
    // This file is never parsed. If it were, the load would throw as in the damaged-file test
    // below.
    temporary.writeFile(".velto/missing-files/three.JSON", "not even JSON");
    EXPECT_EQ(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()).at(uuid("a1")), earlier);
}

TEST(MissingFileObservations, DamagedFileFailsTheLoad) {
    TemporaryFolder temporary;
    // A pageID that is a number and not text cannot be decoded, so one bad file fails the whole
    // load.
    temporary.writeFile(".velto/missing-files/x.json", "{\"pageID\": 1}");
    EXPECT_THROW(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()), velto::JsonDecodingError);
}

TEST(MissingFileObservations, RemovalIgnoresMissingFiles) {
    TemporaryFolder temporary;
    EXPECT_NO_THROW(removeMissingFileObservation(uuid("a1"), temporary.path(), velto::defaultFileSystem()));
    persistMissingFileObservations({{uuid("a1"), "a.md", at(100)}}, temporary.path(), velto::defaultFileSystem());
    removeMissingFileObservation(uuid("a1"), temporary.path(), velto::defaultFileSystem());
    EXPECT_TRUE(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()).empty());
}

TEST(MissingFileObservations, FailedRemovalIsIgnored) {
    TemporaryFolder temporary;
    persistMissingFileObservations({{uuid("a1"), "a.md", at(100)}}, temporary.path(), velto::defaultFileSystem());
    FailingFileSystem fileSystem;
    // injectedFailure below shows that the removal really did meet a failure, and the count of 1
    // shows that the file survived it.
    fileSystem.failFromOperation(1);
    EXPECT_NO_THROW(removeMissingFileObservation(uuid("a1"), temporary.path(), fileSystem));
    EXPECT_TRUE(fileSystem.injectedFailure());
    EXPECT_EQ(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()).size(), 1u);
}

TEST(MissingFileObservations, WriteStopsAtFirstFailureKeepingEarlierFiles) {
    TemporaryFolder temporary;
    std::vector<VeltoMissingFileObservation> observations{{uuid("a1"), "a.md", at(100)}, {uuid("b2"), "b.md", at(100)}};
    // Each pass fails a later operation. The loop ends at the first step the write never reaches,
    // so every failure point gets tried.
    for (std::size_t step = 1;; ++step) {
        TemporaryFolder folder;
        FailingFileSystem fileSystem;
        fileSystem.failOperation(step);
        bool threw = false;
        try {
            persistMissingFileObservations(observations, folder.path(), fileSystem);
        } catch (const velto::FileSystemError &) {
            threw = true;
        }
        // With no failure injected, the write ran to its end, and both observations must load.
        if (!fileSystem.injectedFailure()) {
            EXPECT_EQ(loadMissingFileObservations(folder.path(), velto::defaultFileSystem()).size(), 2u);
            break;
        }
        auto written = loadMissingFileObservations(folder.path(), velto::defaultFileSystem());
        if (!threw) {
            // Only the look at the bytes already there failed; the write went ahead.
            EXPECT_EQ(written.size(), 2u) << "step " << step;
        }
        // The first observation is either complete or absent; the second never appears without the first.
        EXPECT_TRUE(written.empty() || written.contains(uuid("a1"))) << "step " << step;
    }
}

} // namespace
