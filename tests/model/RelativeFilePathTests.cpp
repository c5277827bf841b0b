// A page file's name as the metadata spells it, read as the one path it means; a name that leaves the folder is left
// as written, for the library's checks to refuse.
#include "model/RelativeFilePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SpellingCase {
    const char *written;
    const char *meant;
};

const SpellingCase spellingCases[] = {
    {"a.md", "a.md"},
    {"notes/a.md", "notes/a.md"},
    {"./a.md", "a.md"},
    {"notes//a.md", "notes/a.md"},
    {"notes/./a.md", "notes/a.md"},
    {"notes/../a.md", "a.md"},
    {"./notes//x/../a.md", "notes/a.md"},
    {"notes/a.md/", "notes/a.md"},
    // Above the folder, absolute or nothing at all: as written.
    {"../a.md", "../a.md"},
    {"notes/../../a.md", "notes/../../a.md"},
    {"/etc/a.md", "/etc/a.md"},
    {"", ""},
    {".", "."},
    {"notes/..", "notes/.."},
};

TEST(RelativeFilePath, IsReadAsThePathItMeans) {
    for (const auto &c : spellingCases) {
        EXPECT_EQ(velto::withPlainPieces(c.written), c.meant) << "“" << c.written << "”";
    }
}

} // namespace
