#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velto::testing {

// Where the programs a test starts were built, found from the test program's own place in the build folder rather
// than compiled into it: test code then compiles alike in every build folder, and the second build of a CI run takes
// it from the compiler cache. A layer's test program lies in <build>/tests.

/// The path of the test tool `name` (a program or a preloaded library built under tests/tools).
std::string testToolPath(std::string_view name);

/// The staged application folder, Velto.app, of the build the test program belongs to.
std::filesystem::path stagedBundleFolder();

} // namespace velto::testing
