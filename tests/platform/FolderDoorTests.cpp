// The door on the Pages folder: which names it lets through and which it refuses, what it makes and how private, and
// the removals it leaves to a writer that holds a file open.
#include "platform/FolderDoor.h"

#include "platform/FileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

std::string fileBytes(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

/// A Pages folder holding keep.md and notes/b.md, a folder "Outside" beside it, and a door on the Pages folder.
struct DoorOnPages {
    DoorOnPages() {
        scratch.writeFile("Pages/keep.md", "keep\n");
        scratch.writeFile("Pages/notes/b.md", "b\n");
        scratch.writeFile("Outside/outside.md", "outside\n");
    }
    TemporaryFolder scratch;
    fs::path pages = scratch / "Pages";
    fs::path outside = scratch / "Outside";
    FolderDoor door{defaultFileSystem(), pages};
};

/// The error `step` is refused with; 0 when it is not refused.
int refusal(const std::function<void()> &step) {
    try {
        step();
    } catch (const FileSystemError &error) {
        return error.code();
    }
    return 0;
}

struct RefusedCase {
    const char *name;
    std::function<void(DoorOnPages &)> prepare;
    std::function<void(DoorOnPages &)> step;
    int error;
};

const RefusedCase refusedCases[] = {
    {"AReadOutsideTheFolder", [](DoorOnPages &) {}, [](DoorOnPages &d) { d.door.readFile(d.outside / "outside.md"); },
     EXDEV},
    {"AWriteOutsideTheFolder", [](DoorOnPages &) {},
     [](DoorOnPages &d) { d.door.writeAtomically(d.outside / "new.md", "x"); }, EXDEV},
    {"ANameLeadingUpAndOut", [](DoorOnPages &) {},
     [](DoorOnPages &d) { d.door.writeAtomically(d.pages / "../Outside/new.md", "x"); }, EXDEV},
    {"AWriteBesideTheFolderUnderALongerName", [](DoorOnPages &) {},
     [](DoorOnPages &d) { d.door.writeAtomically(d.scratch / "Pages2/new.md", "x"); }, EXDEV},
    {"ANameWithADotPiece", [](DoorOnPages &) {},
     [](DoorOnPages &d) { d.door.writeAtomically(d.pages / "./new.md", "x"); }, EXDEV},
    {"ARemovalByName", [](DoorOnPages &) {}, [](DoorOnPages &d) { d.door.removeItem(d.pages / "keep.md"); }, EPERM},
    {"AMetadataFolderLinkedOut", [](DoorOnPages &d) { fs::create_directory_symlink(d.outside, d.pages / ".velto"); },
     [](DoorOnPages &d) { d.door.writeAtomically(d.pages / ".velto/manifest.json", "{}"); }, ELOOP},
    {"AFolderMadeThroughALinkOut", [](DoorOnPages &d) { fs::create_directory_symlink(d.outside, d.pages / ".velto"); },
     [](DoorOnPages &d) { d.door.createDirectories(d.pages / ".velto/writers"); }, ELOOP},
    {"AReadThroughAFolderLinkedOut",
     [](DoorOnPages &d) { fs::create_directory_symlink(d.outside, d.pages / "linked"); },
     [](DoorOnPages &d) { d.door.readFile(d.pages / "linked/outside.md"); }, ELOOP},
    {"AReadOfAFileLinkedOut", [](DoorOnPages &d) { fs::create_symlink(d.outside / "outside.md", d.pages / "a.md"); },
     [](DoorOnPages &d) { d.door.readFile(d.pages / "a.md"); }, EXDEV},
    {"AListingOfAFolderLinkedOut", [](DoorOnPages &d) { fs::create_directory_symlink(d.outside, d.pages / "linked"); },
     [](DoorOnPages &d) { d.door.entriesOfDirectory(d.pages / "linked"); }, ELOOP},
    {"AMoveOutOfTheFolder", [](DoorOnPages &) {},
     [](DoorOnPages &d) { d.door.moveItem(d.pages / "keep.md", d.outside / "keep.md"); }, EXDEV},
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
    *out << c.name;
}

class FolderDoorRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Refused with its own error, and nothing outside is made, changed or removed.
TEST_P(FolderDoorRefuses, AndLeavesEverythingOutsideAsItWas) {
    const RefusedCase &c = GetParam();
    DoorOnPages d;
    c.prepare(d);
    EXPECT_EQ(refusal([&] { c.step(d); }), c.error);
    std::vector<std::string> outside;
    for (const auto &entry : fs::recursive_directory_iterator(d.outside)) {
        outside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(outside, std::vector<std::string>{"outside.md"});
    EXPECT_EQ(fileBytes(d.outside / "outside.md"), "outside\n");
    EXPECT_EQ(fileBytes(d.pages / "keep.md"), "keep\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderDoorRefuses, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

TEST(FolderDoor, LetsThroughWhatLiesBeneathItsFolder) {
    DoorOnPages d;
    fs::create_symlink("keep.md", d.pages / "alias.md");
    EXPECT_EQ(d.door.readFile(d.pages / "alias.md"), "keep\n") << "a link to a file inside is that file";
    d.door.createDirectories(d.pages / ".velto/writers");
    d.door.writeAtomically(d.pages / ".velto/writers/w.json", "{}");
    d.door.moveItem(d.pages / "notes/b.md", d.pages / "b.md");
    EXPECT_EQ(fileBytes(d.pages / "b.md"), "b\n");
    EXPECT_TRUE(d.door.removeEmptyDirectory(d.pages / "notes"));
    EXPECT_FALSE(d.door.removeEmptyDirectory(d.pages / ".velto")) << "a folder holding anything stays";
    EXPECT_EQ(d.door.removeIfProven(d.pages / ".velto/writers/w.json", [](std::string_view b) { return b == "{}"; }),
              ProvenRemovalOutcome::removed);
    EXPECT_TRUE(d.door.status(d.scratch.path()).has_value()) << "a folder above is looked at on the way";
    for (const fs::path &folder : {d.pages / "", d.scratch / "." / "Pages", d.scratch / "Outside/../Pages"}) {
        EXPECT_TRUE(d.door.status(folder).has_value()) << folder << " names the folder itself";
    }
}

/// The real file system, noting the mode of each temporary file as it is synced: what a kill there leaves.
class TemporaryModesAtSync : public PosixFileSystem {
public:
    std::vector<mode_t> modes;

protected:
    void beforeOperation(FileOperation operation, const fs::path &path) override {
        struct stat info {};
        if (operation == FileOperation::fsync && path.filename().string().find(".tmp-") != std::string::npos &&
            ::stat(path.c_str(), &info) == 0) {
            modes.push_back(info.st_mode & 07777);
        }
    }
};

// Under umask 022 a new file would be readable by all; made with a private page's bits it is as private. A file
// replaced keeps its own bits. Each is given them only once written whole: until then its temporary file has the mode
// that tells the clean-up a kill may have cut it short.
TEST(FolderDoor, MakesANewFileWithTheBitsItIsGivenWhateverTheUmask) {
    DoorOnPages d;
    TemporaryModesAtSync files;
    FolderDoor door(files, d.pages);
    mode_t old = ::umask(022);
    door.writeAtomicallyBeneath(d.pages, "copy.md", "words\n", 0600);
    door.replaceIfUnchanged(d.pages / "other.md", "words\n", std::nullopt, 0640);
    door.writeAtomicallyBeneath(d.pages, "plain.md", "words\n");
    fs::permissions(d.pages / "keep.md", fs::perms::owner_read | fs::perms::owner_write);
    door.writeAtomicallyBeneath(d.pages, "keep.md", "kept\n", 0666);
    ::umask(old);
    auto bits = [&](const char *name) { return fs::status(d.pages / name).permissions() & fs::perms::all; };
    EXPECT_EQ(bits("copy.md"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(bits("other.md"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(bits("plain.md"),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(bits("keep.md"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(files.modes, std::vector<mode_t>(4, temporaryBeingWrittenPermissions));
}

/// A program that holds the file open for writing, as a shell's `exec 3>>file` does.
class OpenWriter {
public:
    explicit OpenWriter(const fs::path &path)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) {}
    OpenWriter(const OpenWriter &) = delete;
    OpenWriter &operator=(const OpenWriter &) = delete;
    ~OpenWriter() { close(); }
    bool opened() const { return fd_ >= 0; }
    void write(std::string_view line) { EXPECT_EQ(::write(fd_, line.data(), line.size()), ssize_t(line.size())); }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// The proof alone cannot see a line written after it through a descriptor opened before: the writer keeps the file
// until it is done, and the file goes once it is proven again.
TEST(FolderDoor, RemovesNoFileAProgramHoldsOpenForWriting) {
    DoorOnPages d;
    auto holdsKeep = [](std::string_view bytes) { return bytes == "keep\n"; };
    OpenWriter writer(d.pages / "keep.md");
    ASSERT_TRUE(writer.opened());
    EXPECT_EQ(refusal([&] { d.door.removeIfProven(d.pages / "keep.md", holdsKeep); }), ETXTBSY);
    writer.write("their line\n");
    writer.close();
    EXPECT_EQ(fileBytes(d.pages / "keep.md"), "keep\ntheir line\n");
    EXPECT_EQ(d.door.removeIfProven(d.pages / "keep.md", holdsKeep), ProvenRemovalOutcome::kept);
    std::ofstream(d.pages / "keep.md", std::ios::trunc) << "keep\n";
    EXPECT_EQ(d.door.removeIfProven(d.pages / "keep.md", holdsKeep), ProvenRemovalOutcome::removed);
}

// The file a replacement swapped out stays under its hidden name while a program holds it open, so that the line the
// program writes after the replacement is in a file of the folder.
TEST(FolderDoor, LeavesTheFileAReplacementSwappedOutToAWriterThatHoldsIt) {
    DoorOnPages d;
    OpenWriter writer(d.pages / "keep.md");
    ASSERT_TRUE(writer.opened());
    EXPECT_EQ(d.door.replaceIfUnchanged(d.pages / "keep.md", "keep\nours\n", std::string_view("keep\n")),
              ReplacementOutcome::replaced);
    writer.write("their line\n");
    writer.close();
    std::vector<std::string> holding;
    for (const auto &entry : fs::directory_iterator(d.pages)) {
        if (entry.is_regular_file() && fileBytes(entry.path()).find("their line") != std::string::npos) {
            holding.push_back(entry.path().filename().string());
        }
    }
    ASSERT_EQ(holding.size(), 1u);
    EXPECT_TRUE(holding.front().starts_with(".keep.md.tmp-")) << holding.front();
    EXPECT_EQ(fileBytes(d.pages / "keep.md"), "keep\nours\n");
}

/// The real file system, whose sync of the folder fails once a new file is in place there (a failing disk).
class FailingFolderSync : public PosixFileSystem {
public:
    explicit FailingFolderSync(fs::path folder)
        : folder_(std::move(folder)) {}

protected:
    void beforeOperation(FileOperation operation, const fs::path &path) override {
        if (operation == FileOperation::fsync && path == folder_) {
            throw FileSystemError(EIO, path, "Syncing");
        }
    }

private:
    fs::path folder_;
};

struct FailedSyncCase {
    const char *name;
    std::function<void(FileSystem &, const fs::path &)> replace;
};

const FailedSyncCase failedSyncCases[] = {
    {"AComparedReplacement",
     [](FileSystem &files, const fs::path &file) {
         files.replaceIfUnchanged(file, "keep\nours\n", std::string_view("keep\n"));
     }},
    {"AnAtomicWrite", [](FileSystem &files, const fs::path &file) { files.writeAtomically(file, "keep\nours\n"); }},
};

void PrintTo(const FailedSyncCase &c, std::ostream *out) {
    *out << c.name;
}

class FileSwappedOutBeforeAFailedSync : public ::testing::TestWithParam<FailedSyncCase> {};

// The new file is in place when the sync fails: the file it took out goes as it would have, never by its name, so a
// program that holds it open keeps it, and the line it writes afterwards is in a file of the folder.
TEST_P(FileSwappedOutBeforeAFailedSync, StaysForAWriterThatHoldsIt) {
    DoorOnPages d;
    FailingFolderSync failing(d.pages);
    FolderDoor door(failing, d.pages);
    OpenWriter writer(d.pages / "keep.md");
    ASSERT_TRUE(writer.opened());
    EXPECT_EQ(refusal([&] { GetParam().replace(door, d.pages / "keep.md"); }), EIO);
    writer.write("their line\n");
    writer.close();
    int holding = 0;
    for (const auto &entry : fs::directory_iterator(d.pages)) {
        if (entry.is_regular_file() && fileBytes(entry.path()).find("their line") != std::string::npos) {
            ++holding;
        }
    }
    EXPECT_EQ(holding, 1) << "the line written after the replacement is in no file";
    EXPECT_EQ(fileBytes(d.pages / "keep.md"), "keep\nours\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSwappedOutBeforeAFailedSync, ::testing::ValuesIn(failedSyncCases),
                         [](const ::testing::TestParamInfo<FailedSyncCase> &info) { return info.param.name; });

/// The real file system, with the folder "notes" moved out of the Pages folder and linked back as it is synced.
class MovedOutAtSync : public PosixFileSystem {
public:
    MovedOutAtSync(fs::path folder, fs::path outside)
        : folder_(std::move(folder))
        , outside_(std::move(outside)) {}

protected:
    void beforeOperation(FileOperation operation, const fs::path &path) override {
        if (operation == FileOperation::fsync && path == folder_ && !moved_) {
            moved_ = true;
            fs::rename(folder_, outside_);
            fs::create_directory_symlink(outside_, folder_);
        }
    }

private:
    fs::path folder_;
    fs::path outside_;
    bool moved_ = false;
};

// Moved out once the new file is in place there: the write is taken back, so the folder outside holds what it held.
TEST(FolderDoor, TakesBackAWriteIntoAFolderMovedOutAtItsSync) {
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "a replacement" : "an atomic write");
        DoorOnPages d;
        MovedOutAtSync moving(d.pages / "notes", d.outside / "notes");
        FolderDoor door(moving, d.pages);
        int error = refusal([&] {
            if (replacing) {
                door.replaceIfUnchanged(d.pages / "notes/b.md", "b\ntyped\n", std::string_view("b\n"));
            } else {
                door.writeAtomicallyBeneath(d.pages, "notes/b.md", "b\ntyped\n");
            }
        });
        EXPECT_EQ(error, EXDEV);
        std::vector<std::string> outside;
        for (const auto &entry : fs::directory_iterator(d.outside / "notes")) {
            outside.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(outside, std::vector<std::string>{"b.md"});
        EXPECT_EQ(fileBytes(d.outside / "notes/b.md"), "b\n");
    }
}

} // namespace
} // namespace velto
