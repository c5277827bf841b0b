// A library of 10,000 pages: the first load of a folder that has no metadata yet, a load of the library once it
// has its metadata (the next launch), and one save of one edited page. A save's cost should follow what it
// changed, not the size of the library.
#include "BenchTiming.h"

#include "library/load/FullLoad.h"
#include "library/save/SaveRequest.h"
#include "library/save/WriteTransaction.h"
#include "model/ContentChecksum.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"

#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using namespace velto;

// Used both as the number of files and as the range of `%05d` below, so 0 to 9,999 fit five digits
// exactly and the names sort in index order: "note-00000.md" to "note-09999.md".
constexpr int pageCount = 10'000;

/// A folder of 10,000 short notes, as a user's years of pages might be.
void writePageFiles(const testing::TemporaryFolder &folder) {
    for (int index = 0; index < pageCount; ++index) {
        char name[32];
        // At most 13 characters plus the terminator, well inside the 32-byte buffer.
        std::snprintf(name, sizeof name, "note-%05d.md", index);
        folder.writeFile(name, "# Note " + std::to_string(index) +
                                   "\n\nA few lines about the day, a list of things to do:\n\n- [ ] one\n- [x] two\n");
    }
}

// Turns a failed load into an exception, so no benchmark goes on to time a library that did not
// open. The returned reference points into `result`: it is valid only while that result lives,
// which inside a full expression it does.
const VeltoDocument &loadedDocument(const VeltoLibraryLoadResult &result) {
    const auto *loaded = result.asLoaded();
    if (loaded == nullptr) {
        throw std::runtime_error("the library does not load");
    }
    return loaded->document;
}

// Each iteration builds a fresh folder while timing is paused, so every timed load meets pages
// that have never been loaded. The folder goes away at the end of the iteration, outside the timed
// lambda.
void FirstLoadOf10000Pages(benchmark::State &state) {
    bench::TimedRuns runs(state);
    for (auto _ : state) {
        // Writing 10,000 files is setup; pausing keeps it out of the benchmark's own timer as well
        // as out of `runs`.
        state.PauseTiming();
        testing::TemporaryFolder folder;
        writePageFiles(folder);
        state.ResumeTiming();
        runs.time([&] {
            benchmark::DoNotOptimize(loadedDocument(VeltoPageLibrary::load(folder.path(), velto::defaultFileSystem())));
        });
    }
    runs.report();
}
// Three iterations only, since each one writes the whole folder again.
BENCHMARK(FirstLoadOf10000Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The folder is made and loaded once, untimed, so each timed load meets the library as a later
// launch would.
void LoadOf10000PagesWithTheirMetadata(benchmark::State &state) {
    testing::TemporaryFolder folder;
    writePageFiles(folder);
    loadedDocument(VeltoPageLibrary::load(folder.path(), velto::defaultFileSystem()));
    bench::TimedRuns runs(state);
    for (auto _ : state) {
        runs.time([&] {
            benchmark::DoNotOptimize(loadedDocument(VeltoPageLibrary::load(folder.path(), velto::defaultFileSystem())));
        });
    }
    runs.report();
}
BENCHMARK(LoadOf10000PagesWithTheirMetadata)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void SaveOfOnePageOf10000(benchmark::State &state) {
    testing::TemporaryFolder folder;
    writePageFiles(folder);
    // Copied out of the temporary load result, so the document outlives it and can be edited and
    // saved across iterations.
    VeltoDocument document = loadedDocument(VeltoPageLibrary::load(folder.path(), velto::defaultFileSystem()));
    // Incremented before use, so the first save carries 1. Each later request is one newer in
    // generation, mutation revision and changed-page revision.
    std::uint64_t revision = 0;
    bench::TimedRuns runs(state);
    for (auto _ : state) {
        VeltoPage &page = document.currentPage;
        // Taken before the edit, so it describes the page as the previous save, or the load, left
        // it.
        VeltoPageBaseline baseline = VeltoPageBaseline::fromPage(page);
        // Appends one distinct line per iteration, so each save has a real change and the page
        // grows by one line each time.
        page.content.asLoaded()->body.edit() += "edited " + std::to_string(++revision) + "\n";
        VeltoSaveRequest request;
        // The writer stays the same for every save; the operation ID is new for each one.
        request.writerID = *Uuid::parse("5A5A5A5A-0000-4000-8000-000000000001");
        request.operationID = Uuid::random();
        request.recordedAt = std::chrono::system_clock::now();
        request.generation = revision;
        request.mutationRevision = revision;
        request.document = document;
        // Only the current page is listed as changed, so the write concerns one page of the
        // 10,000.
        request.changedPageRevisions[page.id] = revision;
        request.expectedPageBaselines[page.id] = baseline;
        // Only the write is timed; building the request and copying the document stay outside.
        runs.time([&] {
            benchmark::DoNotOptimize(VeltoPageLibrary::write(request, folder.path(), velto::defaultFileSystem()));
        });
    }
    runs.report();
}
BENCHMARK(SaveOfOnePageOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
