// The page library at its limits: 100 pages holding 5,242,880 bytes of text in all, five writers whose
// journals each record every page, and a deletion index of 1,000 tombstones.
#include "library/folder/PageFileNaming.h"
#include "library/load/PageAvailability.h"
#include "library/load/PageLoading.h"
#include "library/metadata/DeletionIndex.h"
#include "library/metadata/WriterStates.h"
#include "platform/FolderDoor.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace velto;

namespace {

constexpr int pageCount = 100;
constexpr int writerCount = 5;
constexpr int tombstoneCount = 1'000;
constexpr std::size_t totalTextBytes = 5'242'880;

// Each page repeats one line for as long as the next copy still fits in totalTextBytes / pageCount
// = 52,428 bytes. For index 7 the line is 46 bytes, so 1,139 copies give 52,394 bytes, and the 100
// pages together come to a little under the limit.
std::string pageBody(int index) {
    std::string line = "- [ ] item " + std::to_string(index) + " with some ordinary Markdown text\n";
    std::string text;
    while (text.size() + line.size() <= totalTextBytes / pageCount) {
        text += line;
    }
    return text;
}

/// A Pages folder with every page's file and the records that describe them.
struct FullLibrary {
    // The pages are written into this folder. It is removed with the struct, so every benchmark
    // gets a library of its own.
    testing::TemporaryFolder folder;
    std::vector<VeltoPage> pages;
    std::vector<VeltoLibraryPageRecord> records;

    FullLibrary() {
        // The metadata folder is made first, so that later writes such as the writers' journals
        // have a place to go.
        folder.createFolder(".velto");
        for (int index = 0; index < pageCount; ++index) {
            VeltoPage page;
            page.id = Uuid::random();
            // Creation times are one second apart, so no two pages share a creation time.
            page.createdAt = dateFromSecondsSince1970(1'767'600'000 + index);
            page.fileSlug = "calm-cove";
            page.content = VeltoPageContent::loaded(VeltoPageFileContent::parse(pageBody(index)));
            // The content is parsed a second time from the exact bytes written below. The page
            // kept in memory then matches its file rather than the bare body built above.
            page.content = VeltoPageContent::loaded(VeltoPageFileContent::parse(page.persistedFileContents()));
            auto record = VeltoLibraryPageRecord::fromPage(page);
            folder.writeFile(VeltoPageLibrary::pageFileName(record), page.persistedFileContents());
            pages.push_back(std::move(page));
            records.push_back(std::move(record));
        }
    }
};

// Each iteration loads all 100 records with no previous copy of the page, so every page is read
// and parsed anew.
void LoadEveryPageWhole(benchmark::State &state) {
    FullLibrary library;
    FolderDoor door(defaultFileSystem(), library.folder.path());
    for (auto _ : state) {
        for (const auto &record : library.records) {
            benchmark::DoNotOptimize(VeltoPageLibrary::loadPage(record, library.folder.path(), door, true, nullptr,
                                                                true, VeltoPageLibrary::productionAvailability()));
        }
    }
    // Throughput is reported against the nominal 5,242,880 bytes, not the exact size of the files.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(totalTextBytes));
}
BENCHMARK(LoadEveryPageWhole)->Unit(benchmark::kMillisecond);

// This is the same load, but each record is given its page already in memory. That works because
// records and pages share an index, as pushed together by FullLibrary.
void LoadEveryPageReusingMemory(benchmark::State &state) {
    FullLibrary library;
    FolderDoor door(defaultFileSystem(), library.folder.path());
    for (auto _ : state) {
        for (std::size_t index = 0; index < library.records.size(); ++index) {
            benchmark::DoNotOptimize(VeltoPageLibrary::loadPage(library.records[index], library.folder.path(), door,
                                                                true, &library.pages[index], true,
                                                                VeltoPageLibrary::productionAvailability()));
        }
    }
}
BENCHMARK(LoadEveryPageReusingMemory)->Unit(benchmark::kMillisecond);

// Five writers each get one mutation per record, 500 in all. Each writer uses a single version for
// all of its 100 mutations.
std::vector<VeltoWriterState> concurrentJournals(const std::vector<VeltoLibraryPageRecord> &records) {
    std::vector<VeltoWriterState> journals;
    for (int writer = 0; writer < writerCount; ++writer) {
        VeltoWriterState journal;
        journal.writerID = Uuid::random();
        VeltoWriterVersion version{journal.writerID, 3, dateFromSecondsSince1970(1'767'600'000), Uuid::random(),
                                   std::nullopt};
        for (const auto &record : records) {
            journal.pageMutations.push_back({record, version});
        }
        journals.push_back(std::move(journal));
    }
    return journals;
}

void LoadUnchangedJournals(benchmark::State &state) {
    FullLibrary library;
    for (const auto &journal : concurrentJournals(library.records)) {
        // Journals go under .velto/writers, named by the writer's identifier in lowercase.
        library.folder.writeFile(".velto/writers/" + journal.writerID.lowercaseText() + ".json", journal.encode());
    }
    FolderDoor door(defaultFileSystem(), library.folder.path());
    // This first load happens before the timing loop, so the loop measures only loads of journals
    // that are already in their loaded form.
    VeltoPageLibrary::loadWriterStates(library.folder.path(), door); // sorts every journal once
    for (auto _ : state) {
        benchmark::DoNotOptimize(VeltoPageLibrary::loadWriterStates(library.folder.path(), door));
    }
}
BENCHMARK(LoadUnchangedJournals)->Unit(benchmark::kMillisecond);

void CompactConcurrentJournals(benchmark::State &state) {
    FullLibrary library;
    FolderDoor door(defaultFileSystem(), library.folder.path());
    // The journals are compacted once outside the loop. Each timed call then compacts journals
    // that are already compacted.
    auto journals =
        VeltoPageLibrary::compactWriterStates(concurrentJournals(library.records), {}, library.folder.path(), door);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VeltoPageLibrary::compactWriterStates(journals, {}, library.folder.path(), door));
    }
}
BENCHMARK(CompactConcurrentJournals)->Unit(benchmark::kMillisecond);

/// A deletion index of `tombstoneCount` deleted pages.
std::map<Uuid, VeltoDeletionTombstone> deletionIndex() {
    // The map is keyed by page identifier. emplace keeps the first entry when a key repeats, so
    // the map holds at most 1,000 tombstones.
    std::map<Uuid, VeltoDeletionTombstone> index;
    for (int number = 0; number < tombstoneCount; ++number) {
        auto pageID = Uuid::random();
        VeltoWriterVersion version{Uuid::random(), 1, dateFromSecondsSince1970(1'767'600'000), Uuid::random(),
                                   std::nullopt};
        // Each tombstone names the page's file as its lowercase identifier followed by ".md".
        index.emplace(pageID, VeltoDeletionTombstone{pageID, pageID.lowercaseText() + ".md", version});
    }
    return index;
}

void PersistUnchangedDeletionIndex(benchmark::State &state) {
    testing::TemporaryFolder folder;
    const std::map<Uuid, VeltoDeletionTombstone> index = deletionIndex();
    FolderDoor door(defaultFileSystem(), folder.path());
    // This first write puts the index on disk. Every timed call then persists an index identical
    // to the one already stored.
    VeltoPageLibrary::persistCanonicalDeletionIndex(index, folder.path(), door);
    for (auto _ : state) {
        VeltoPageLibrary::persistCanonicalDeletionIndex(index, folder.path(), door);
    }
}
BENCHMARK(PersistUnchangedDeletionIndex)->Unit(benchmark::kMillisecond);

void LoadDeletionIndex(benchmark::State &state) {
    testing::TemporaryFolder folder;
    const std::map<Uuid, VeltoDeletionTombstone> index = deletionIndex();
    FolderDoor door(defaultFileSystem(), folder.path());
    // The index is written once so that each timed load finds a file to read.
    VeltoPageLibrary::persistCanonicalDeletionIndex(index, folder.path(), door);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VeltoPageLibrary::loadCanonicalDeletionTombstones(folder.path(), door));
    }
}
BENCHMARK(LoadDeletionIndex)->Unit(benchmark::kMillisecond);

void ContentChecksumOfAllText(benchmark::State &state) {
    // The checksum covers 5,242,880 bytes of 'x', the same size as the library's whole text.
    std::string text(totalTextBytes, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(VeltoPageLibrary::contentChecksum(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(totalTextBytes));
}
BENCHMARK(ContentChecksumOfAllText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
