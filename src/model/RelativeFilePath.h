#pragma once

#include <string>

// The metadata names a page's file by its path relative to the Pages folder. Another program, a hand edit or an older
// writer may spell one path in more than one way ("./a.md", "notes//a.md", "notes/../a.md"); the library reads such
// a name as the one path it means, so that one odd spelling never closes the library or makes a second page of a file.
namespace velto {

/// The relative path without "." pieces, empty pieces and a folder followed by "..": "notes/a.md" for
/// "./notes//x/../a.md". A path that is absolute or climbs above the folder it is relative to comes back as written,
/// for the library's checks to refuse.
std::string withPlainPieces(const std::string &relativePath);

} // namespace velto
