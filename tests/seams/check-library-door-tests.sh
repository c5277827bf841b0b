#!/usr/bin/env bash
# Runs the check of the library's door (its path is the first argument) on small source trees, one per case: the
# library's entry files, each opening its door, and one more line in one file, and whether the check must pass or
# fail on it.
set -euo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

entries=(load/FullLoad.cpp load/IncrementalLoad.cpp load/PageLoading.cpp save/WriteTransaction.cpp
    recovery/LibraryRecovery.cpp copy/LibraryCopy.cpp copy/FolderConnectionAssessment.cpp)

# A tree whose every entry opens its door.
make_tree() {
    rm -rf "$work/case"
    for entry in "${entries[@]}"; do
        mkdir -p "$(dirname "$work/case/library/$entry")"
        printf '    velto::FolderDoor fileManager(injectedFileManager, folderURL);\n' >"$work/case/library/$entry"
    done
}

# expected | file under src/library | its line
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
    "pass|folder/Lock.h|                velto::FileSystem &fileManager = velto::defaultFileSystem());"
    "pass|removal/Clean.cpp|    fileManager.removeIfProven(url, proof);"
    "pass|removal/Clean.cpp|    // fileManager.removeItem(url) would take another program's file"
    "pass|unsaved/Texts.cpp|    fileSystem.removeItem(list);"
    "pass|folder/FolderNesting.cpp|    auto canonical = std::filesystem::weakly_canonical(folder, error);"
    "fail|folder/Other.cpp|    auto canonical = std::filesystem::weakly_canonical(folder, error);"
    "pass|save/Write.cpp|    auto relative = url.lexically_relative(std::filesystem::path(folder));"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r expected file line <<<"$entry"
    make_tree
    mkdir -p "$(dirname "$work/case/library/$file")"
    printf '%s\n' "$line" >>"$work/case/library/$file"
    if "$check" "$work/case" 2>/dev/null; then outcome=pass; else outcome=fail; fi
    if [[ $outcome != "$expected" ]]; then
        echo "expected the check to $expected on $file with: $line" >&2
        failures=$((failures + 1))
    fi
done

# An entry that opens no door, or that is gone, fails.
for entry in save/WriteTransaction.cpp copy/LibraryCopy.cpp; do
    make_tree
    printf 'VeltoSaveResult write(velto::FileSystem &fileManager) {\n' >"$work/case/library/$entry"
    if "$check" "$work/case" 2>/dev/null; then
        echo "expected the check to fail when $entry opens no door" >&2
        failures=$((failures + 1))
    fi
done
make_tree
rm "$work/case/library/load/FullLoad.cpp"
if "$check" "$work/case" 2>/dev/null; then
    echo "expected the check to fail when an entry's file is gone" >&2
    failures=$((failures + 1))
fi

((failures == 0))
