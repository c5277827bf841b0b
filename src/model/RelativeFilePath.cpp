/*
 * Rewrites a relative path piece by piece: empty and "." pieces are dropped, and ".." removes the
 * piece before it; empty, absolute or climbing paths come back as given.
 */
#include "model/RelativeFilePath.h"

#include <vector>

namespace velto {

std::string withPlainPieces(const std::string &relativePath) {
    if (relativePath.empty() || relativePath.front() == '/') {
        return relativePath;
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Using "<=" reads one more empty piece after a trailing slash; when start equals the size,
    // find gives npos and the empty piece is skipped.
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string::npos) {
            end = relativePath.size();
        }
        std::string piece = relativePath.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece == ".") {
            continue;
        }
        if (piece != "..") {
            pieces.push_back(std::move(piece));
        } else if (pieces.empty()) {
            return relativePath; // above the folder: not for this reading to make good
        } else {
            pieces.pop_back();
        }
    }
    std::string plain;
    for (const auto &piece : pieces) {
        plain += (plain.empty() ? "" : "/") + piece;
    }
    // A path that reduces to nothing, such as "." or "a/..", comes back as written rather than as
    // an empty string.
    return plain.empty() ? relativePath : plain;
}

} // namespace velto
