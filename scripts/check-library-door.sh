#!/usr/bin/env bash
# Checks that the page library reaches its Pages folder only through its door (platform/FolderDoor.h): every entry
# the store calls opens a door on the folder, and no file of the library takes a file away by name, copies one by
# name, or goes round the door to the path-based file system or the standard library's file calls. The folder of
# unsaved text lies outside the Pages folder and keeps the path-based file system. Prints each finding as
# "file:line: the code" and fails when there is one.
#
#   scripts/check-library-door.sh [source folder]      (default: the src/ beside this script)
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
library=$src/library
findings=0

if [[ ! -d $library ]]; then
    echo "$library: no such folder" >&2
    exit 1
fi

# The files that hold the library's entries, each of which opens a door before it touches the folder.
entry_files=(load/FullLoad.cpp load/IncrementalLoad.cpp load/PageLoading.cpp save/WriteTransaction.cpp
    recovery/LibraryRecovery.cpp copy/LibraryCopy.cpp copy/FolderConnectionAssessment.cpp)

# Calls that reach a file round the door, each an extended regular expression, and why they are refused.
declare -A refused=(
    ['(\.|->)(removeItem|copyItem)[[:space:]]*\(']='a file goes only by the proven removal, and none is copied by name'
    ['defaultFileSystem[[:space:]]*\(\)']='the path-based file system reaches the folder round the door (a default argument aside)'
    ['std::filesystem::(remove|remove_all|rename|copy|copy_file|create_director(y|ies)|(recursive_)?directory_iterator|exists|is_regular_file|is_directory|is_symlink|status|symlink_status|file_size|last_write_time|permissions|resize_file|(weakly_)?canonical|equivalent|read_symlink)[[:space:]]*\(']='the standard library reaches the folder by its path'
    ['std::(i|o)?fstream|fopen[[:space:]]*\(|::(open|openat|unlink|unlinkat|rename|renameat2?|mkdir|stat|lstat)[[:space:]]*\(']='a file is opened by its path'
)

# A parameter whose default is the path-based file system: its caller, outside the library, chooses.
default_argument='FileSystem[[:space:]]*&[[:space:]]*[A-Za-z]+[[:space:]]*=[[:space:]]*velto::defaultFileSystem\(\)[[:space:]]*[,)]'

# Lines the rules above would refuse that read no file of the folder, each "file stem|text in the line": two libraries
# never nest is judged by the folders above the Pages folder, and a link's own text, read to judge where it leads,
# is neither followed nor written.
allowed=(
    "FolderNesting|std::filesystem::weakly_canonical"
    "PageFileLocation|std::filesystem::read_symlink"
)

is_allowed() {
    local file=$1 line=$2 entry stem text
    for entry in "${allowed[@]}"; do
        IFS='|' read -r stem text <<<"$entry"
        if [[ $(basename "${file%.*}") == "$stem" && $line == *"$text"* ]]; then
            return 0
        fi
    done
    return 1
}

for pattern in "${!refused[@]}"; do
    while IFS= read -r finding; do
        file=${finding%%:*}
        rest=${finding#*:}
        code=${rest#*:}
        # A comment, or a default argument that a caller outside the library fills in, reaches nothing.
        if [[ $code =~ ^[[:space:]]*// || $code =~ $default_argument ]]; then
            continue
        fi
        if is_allowed "$file" "$code"; then
            continue
        fi
        echo "$finding  (${refused[$pattern]})" >&2
        findings=$((findings + 1))
    done < <(grep -rnE "$pattern" "$library" --include='*.cpp' --include='*.h' --exclude-dir=unsaved || true)
done

for entry in "${entry_files[@]}"; do
    if [[ ! -f $library/$entry ]]; then
        echo "$library/$entry: no such file, yet it is named as an entry of the library" >&2
        findings=$((findings + 1))
    elif ! grep -qE 'velto::FolderDoor[[:space:]]+[A-Za-z]+\(' "$library/$entry"; then
        echo "$library/$entry: an entry of the library that opens no door on its folder" >&2
        findings=$((findings + 1))
    fi
done

if ((findings > 0)); then
    echo "$findings place(s) reach the Pages folder round the library's door" >&2
    exit 1
fi
