/*
 * Locates test tools and the staged Velto.app from the running test program's own folder, read
 * through the /proc/self/exe link.
 */
#include "BuiltPrograms.h"

namespace velto::testing {
namespace {

std::filesystem::path testProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

} // namespace

std::string testToolPath(std::string_view name) {
    return (testProgramFolder() / "tools" / name).string();
}

std::filesystem::path stagedBundleFolder() {
    // The parent of the test program's folder is the build folder.
    return testProgramFolder().parent_path() / "Velto.app";
}

} // namespace velto::testing
