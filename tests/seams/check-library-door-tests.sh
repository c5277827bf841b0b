#!/usr/bin/env bash
# Runs the check of the library's door (its path is the first argument) on small source trees, one per case: the
# library's entries, each opening its door, a header declaring one inner function that takes a file system, and one
# more line in one file, and whether the check must pass or fail on it.
set -euo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

entries=(load/FullLoad.cpp\|load load/IncrementalLoad.cpp\|loadChanges load/PageLoading.cpp\|loadArchivedPreview
    load/PageLoading.cpp\|loadLatestPageIfPresent save/WriteTransaction.cpp\|write
    recovery/LibraryRecovery.cpp\|recover copy/LibraryCopy.cpp\|copyLibrary
    copy/FolderConnectionAssessment.cpp\|assessFolderConnection)

# A tree whose every entry opens its door.
make_tree() {
    local entry file function
    rm -rf "$work/case"
    mkdir -p "$work/case/library/"{load,save,recovery,copy,metadata} "$work/case/platform"
    for entry in "${entries[@]}"; do
        IFS='|' read -r file function <<<"$entry"
        printf 'Result %s(const std::filesystem::path &folderURL, velto::FileSystem &injectedFileManager) {\n' \
            "$function" >>"$work/case/library/$file"
        printf '    velto::FolderDoor fileManager(injectedFileManager, folderURL);\n}\n\n' >>"$work/case/library/$file"
    done
    printf 'void PosixFileSystem::removeSwappedOut(TemporaryFile &temporary) {\n}\n' >"$work/case/platform/FileReplacement.cpp"
    printf 'void FolderDoor::removeItem(const fs::path &path) {\n}\n' >"$work/case/platform/FolderDoor.cpp"
    printf 'void persist(const Manifest &manifest, const std::filesystem::path &folderURL,\n' \
        >"$work/case/library/metadata/ManifestPersistence.h"
    printf '             velto::FileSystem &fileManager);\n' >>"$work/case/library/metadata/ManifestPersistence.h"
}

# expected | file under src/library (or beside it, "../store/…", "../platform/…") | its line ("\n" between two lines)
cases=(
    "fail|removal/Clean.cpp|    fileManager.removeItem(url);"
    "fail|metadata/Shard.cpp|    writing->removeItem(file);"
    "fail|copy/Pages.cpp|    fileManager.copyItem(from, to);"
    "fail|load/Read.cpp|    auto &files = velto::defaultFileSystem();"
    "fail|save/Write.cpp|    std::filesystem::remove(url);"
    "fail|save/Write.cpp|    for (auto &entry : std::filesystem::directory_iterator(folder)) {"
    "fail|folder/Lock.cpp|    std::ofstream(path) << bytes;"
    "fail|folder/Lock.cpp|    int fd = ::open(path.c_str(), O_RDONLY);"
    "fail|folder/Lock.h|    if (std::filesystem::exists(url)) {"
    "fail|folder/Lock.h|bool holdsLock(const std::filesystem::path &folderURL, velto::FileSystem &fileManager = velto::defaultFileSystem());"
    "fail|metadata/Manifest.h|void persist(const Manifest &manifest,\n             velto::FileSystem &fileManager = velto::defaultFileSystem());"
    "pass|save/WriteTransaction.h|VeltoSaveResult write(const VeltoSaveRequest &request,\n                      velto::FileSystem &fileManager = velto::defaultFileSystem(), const Hook &hook = {});"
    "pass|removal/Clean.cpp|    fileManager.removeIfProven(url, proof);"
    "pass|removal/Clean.cpp|    // fileManager.removeItem(url) would take another program's file"
    "pass|unsaved/Texts.cpp|    fileSystem.removeItem(list);"
    "pass|folder/FolderNesting.cpp|    auto canonical = std::filesystem::weakly_canonical(folder, error);"
    "fail|folder/Other.cpp|    auto canonical = std::filesystem::weakly_canonical(folder, error);"
    "pass|save/Write.cpp|    auto relative = url.lexically_relative(std::filesystem::path(folder));"
    "fail|../store/Session.cpp|    VeltoPageLibrary::persist(manifest, folderURL, ownChangeRecordingFileSystem());"
    "fail|../tools/Repair.cpp|        VeltoPageLibrary::persist(manifest, folder, velto::defaultFileSystem());"
    "pass|../store/Session.cpp|    return VeltoPageLibrary::write(request, folderURL, ownChangeRecordingFileSystem());"
    "pass|../store/Session.cpp|    // VeltoPageLibrary::persist(manifest, folderURL, files) would go round the door"
    "pass|../store/Session.cpp|    auto url = VeltoPageLibrary::manifestURL(folderURL);"
    "fail|../platform/FileReplacement.cpp|            ::unlinkat(entry_.folder, entry_.name.c_str(), 0);"
    "fail|../platform/FolderDoor.cpp|    std::filesystem::remove(path);"
    "pass|../platform/FileReplacement.cpp|        removeOwnFileIfProven(temporary.entry(), RemovalProof{}, largestReadableFileBytes);"
    "pass|../platform/FileReplacement.cpp|    // ::unlinkat(old.folder, old.name.c_str(), 0) would take a writer's line with it"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r expected file line <<<"$entry"
    make_tree
    mkdir -p "$work/case/library/${file%/*}"
    printf '%b\n' "$line" >>"$work/case/library/$file"
    if "$check" "$work/case" 2>/dev/null; then outcome=pass; else outcome=fail; fi
    if [[ $outcome != "$expected" ]]; then
        echo "expected the check to $expected on $file with: $line" >&2
        failures=$((failures + 1))
    fi
done

# An entry that opens no door, or whose file or definition is gone, fails; so does one whose file opens a door only in
# another function.
for entry in save/WriteTransaction.cpp copy/LibraryCopy.cpp; do
    make_tree
    printf 'VeltoSaveResult write(velto::FileSystem &fileManager) {\n}\n' >"$work/case/library/$entry"
    if "$check" "$work/case" 2>/dev/null; then
        echo "expected the check to fail when $entry opens no door" >&2
        failures=$((failures + 1))
    fi
done
make_tree
printf 'velto::VeltoPage loadFullPage(velto::FileSystem &fileManager) {\n    return read(fileManager);\n}\n' \
    >"$work/case/library/load/PageLoading.cpp"
printf 'std::optional<velto::VeltoPage>\nloadLatestPageIfPresent(velto::FileSystem &fileManager) {\n}\n' \
    >>"$work/case/library/load/PageLoading.cpp"
printf 'velto::VeltoPage loadArchivedPreview(const std::filesystem::path &folderURL, velto::FileSystem &files) {\n' \
    >>"$work/case/library/load/PageLoading.cpp"
printf '    velto::FolderDoor fileManager(files, folderURL);\n}\n' >>"$work/case/library/load/PageLoading.cpp"
if "$check" "$work/case" 2>/dev/null; then
    echo "expected the check to fail when one entry of a file opens no door while another does" >&2
    failures=$((failures + 1))
fi
make_tree
rm "$work/case/platform/FileReplacement.cpp"
if "$check" "$work/case" 2>/dev/null; then
    echo "expected the check to fail when the file of the door's writes is gone" >&2
    failures=$((failures + 1))
fi
make_tree
rm "$work/case/library/load/FullLoad.cpp"
if "$check" "$work/case" 2>/dev/null; then
    echo "expected the check to fail when an entry's file is gone" >&2
    failures=$((failures + 1))
fi

((failures == 0))
