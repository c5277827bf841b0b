#!/usr/bin/env bash
# Checks that the page library reaches its Pages folder only through its door (platform/FolderDoor.h): every entry
# of the library opens a door on the folder; code outside the library calls no other function of it that takes a file
# system; no file of the library, nor of the process's file system that makes the door's writes, takes a file away by
# name; and no file of the library copies one by name or goes round the door to the path-based file system or the
# standard library's file calls. The path-based file system may be the default argument of an entry only, which opens
# its door on whatever it is given: on any other function it would let a caller reach the folder by its path without a
# word. The folder of unsaved text lies outside the Pages folder and keeps the path-based file system. Prints each
# finding as "file:line: the code" and fails when there is one.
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

# The library's entries, "file|function", each of which opens a door before it touches the folder: the only functions
# taking a file system that code outside the library calls.
entries=(load/FullLoad.cpp\|load load/IncrementalLoad.cpp\|loadChanges load/PageLoading.cpp\|loadArchivedPreview
    load/PageLoading.cpp\|loadLatestPageIfPresent save/WriteTransaction.cpp\|write
    recovery/LibraryRecovery.cpp\|recover copy/LibraryCopy.cpp\|copyLibrary
    copy/FolderConnectionAssessment.cpp\|assessFolderConnection)

# Functions taking a file system that code outside the library may call besides the entries, each "file stem|function"
# (a stem of "*" for any file), because what they reach lies outside the Pages folder: the removal of a kept file of
# unsaved text, and the look at the folders above a folder chosen to be the Pages folder.
outside_callers_allowed=(
    "UnsavedTexts|removeIfProven"
    "UnsavedTexts|removeIfThePageHoldsEveryLine"
    "*|nestingRefusal"
)

# Calls that reach a file round the door, each an extended regular expression, and why they are refused.
declare -A refused=(
    ['(\.|->)(removeItem|copyItem)[[:space:]]*\(']='a file goes only by the proven removal, and none is copied by name'
    ['defaultFileSystem[[:space:]]*\(\)']='the path-based file system reaches the folder round the door'
    ['std::filesystem::(remove|remove_all|rename|copy|copy_file|create_director(y|ies)|(recursive_)?directory_iterator|exists|is_regular_file|is_directory|is_symlink|status|symlink_status|file_size|last_write_time|permissions|resize_file|(weakly_)?canonical|equivalent|read_symlink)[[:space:]]*\(']='the standard library reaches the folder by its path'
    ['std::(i|o)?fstream|fopen[[:space:]]*\(|::(open|openat|unlink|unlinkat|rename|renameat2?|mkdir|stat|lstat)[[:space:]]*\(']='a file is opened by its path'
)


# A parameter whose default is the path-based file system: allowed on the declaration of an entry alone, which the
# check of default arguments below tells.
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
        # A comment reaches nothing; a default argument is judged below, by the function it belongs to.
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

# The body of the function's definition in the file: from the line that names it at the start of a line (its return
# type before it, on that line or the one above) to the closing brace at the start of a line.
definition_of() {
    awk -v name="$2" '
        !inside && $0 ~ "^[^[:space:]/#].*[^A-Za-z0-9_:]" name "\\(" && $0 !~ ";[[:space:]]*$" { inside = 1 }
        !inside && $0 ~ "^" name "\\(" { inside = 1 }
        inside { print }
        inside && /^}/ { exit }
    ' "$1"
}

entry_names=()
for entry in "${entries[@]}"; do
    IFS='|' read -r file function <<<"$entry"
    entry_names+=("$function")
    if [[ ! -f $library/$file ]]; then
        echo "$library/$file: no such file, yet it is named as holding the library's entry $function" >&2
        findings=$((findings + 1))
        continue
    fi
    body=$(definition_of "$library/$file" "$function")
    if [[ -z $body ]]; then
        echo "$library/$file: no definition of $function, yet it is named as an entry of the library" >&2
        findings=$((findings + 1))
    elif ! grep -qE 'velto::FolderDoor[[:space:]]+[A-Za-z]+\(' <<<"$body"; then
        echo "$library/$file: $function, an entry of the library, opens no door on its folder" >&2
        findings=$((findings + 1))
    fi
done

# Every function the library declares with a file system among its parameters (the folder of unsaved text aside).
functions_taking_a_file_system() {
    find "$library" -name '*.h' -not -path '*/unsaved/*' -print0 | xargs -0 -r perl -0777 -ne '
        s{//[^\n]*}{}g;
        while (/\b(\w+)\s*\(((?:[^;{}]|\{\})*?FileSystem\s*&(?:[^;{}]|\{\})*?)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?[;{]/g) {
            print "$1\n";
        }' | sort -u
}

# Every function of the library whose declaration gives a file system the path-based one as its default, as
# "file:function".
functions_defaulting_to_the_path() {
    find "$library" \( -name '*.h' -o -name '*.cpp' \) -not -path '*/unsaved/*' -print0 | xargs -0 -r perl -0777 -ne '
        s{//[^\n]*}{}g;
        while (/\b(\w+)\s*\(((?:[^;{}]|\{\})*?FileSystem\s*&\s*\w+\s*=\s*velto::defaultFileSystem\(\)(?:[^;{}]|\{\})*?)\)\s*(?:const\s*)?(?:noexcept\s*)?[;{]/g) {
            print "$ARGV:$1\n";
        }'
}

while IFS= read -r found; do
    function=${found##*:}
    if [[ " ${entry_names[*]} " != *" $function "* ]]; then
        echo "$found: its file system defaults to the path-based one, which reaches the folder round the door" >&2
        findings=$((findings + 1))
    fi
done < <(functions_defaulting_to_the_path)

outside_caller_allowed() {
    local file=$1 function=$2 entry stem name
    for name in "${entry_names[@]}"; do
        [[ $function == "$name" ]] && return 0
    done
    for entry in "${outside_callers_allowed[@]}"; do
        IFS='|' read -r stem name <<<"$entry"
        if [[ $function == "$name" && ($stem == "*" || $(basename "${file%.*}") == "$stem") ]]; then
            return 0
        fi
    done
    return 1
}

# Outside the library, a call of one of its inner functions would hand it the path-based file system, or a file system
# of the caller's, where the library would go through a door of its own.
mapfile -t inner < <(functions_taking_a_file_system)
if ((${#inner[@]} > 0)); then
    inner_pattern="VeltoPageLibrary::($(IFS='|'; echo "${inner[*]}"))[[:space:]]*\("
    while IFS= read -r finding; do
        file=${finding%%:*}
        rest=${finding#*:}
        code=${rest#*:}
        if [[ $code =~ ^[[:space:]]*// ]]; then
            continue
        fi
        while [[ $code =~ VeltoPageLibrary::([A-Za-z0-9_]+)[[:space:]]*\( ]]; do
            function=${BASH_REMATCH[1]}
            code=${code#*"${BASH_REMATCH[0]}"}
            if [[ " ${inner[*]} " == *" $function "* ]] && ! outside_caller_allowed "$file" "$function"; then
                echo "$finding  (outside the library only its entries, which open a door, are given a file system)" >&2
                findings=$((findings + 1))
            fi
        done
    done < <(grep -rnE "$inner_pattern" "$src" --include='*.cpp' --include='*.h' --exclude-dir=library || true)
fi

# The process's file system makes the door's writes in these files: a file there (a temporary file, the file a
# replacement took out of place) goes only by the proven removal, never by its name.
replacement_files=(platform/FileReplacement.cpp platform/FolderDoor.cpp)
for file in "${replacement_files[@]}"; do
    if [[ ! -f $src/$file ]]; then
        echo "$src/$file: no such file, yet it is named as making the door's writes" >&2
        findings=$((findings + 1))
        continue
    fi
    while IFS= read -r finding; do
        code=${finding#*:}
        if [[ $code =~ ^[[:space:]]*// ]]; then
            continue
        fi
        echo "$src/$file:$finding  (a file beneath the door goes only by the proven removal)" >&2
        findings=$((findings + 1))
    done < <(grep -nE '(^|[^A-Za-z_])(unlink|unlinkat|remove|rmdir)[[:space:]]*\(|std::filesystem::remove' "$src/$file" || true)
done

if ((findings > 0)); then
    echo "$findings place(s) reach the Pages folder round the library's door" >&2
    exit 1
fi
