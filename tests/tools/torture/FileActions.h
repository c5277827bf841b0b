#pragma once

#include "Trial.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the actors share: files read and written as other programs do, the lines and tokens of a text, the driver's
// answer, the file an action takes, and the conversion between UTF-8 and Latin-1.
namespace velto::torture {

/// How long any program the test starts may take before it counts as hung.
constexpr auto processTimeout = std::chrono::seconds(60);

std::string fileBytes(const std::filesystem::path &path);
/// Writes the bytes in place, as an editor that truncates and rewrites does; false when the file refused.
bool writeInPlace(const std::filesystem::path &path, const std::string &bytes);
/// Makes a new file with the bytes; false when a file of the name is there already.
bool writeNewFile(const std::filesystem::path &path, const std::string &bytes);
/// Writes a temporary beside the file, of the file's permissions, and renames it over, as editors and sync tools
/// save.
bool writeAtomically(const std::filesystem::path &path, const std::string &bytes);
bool appendBytes(const std::filesystem::path &path, const std::string &bytes);
bool isRegularFile(const std::filesystem::path &path);

std::vector<std::string> linesOf(const std::string &text);
/// The lines of a text that carry a token, for an edit to pick from.
std::vector<std::string> tokenLines(const std::string &text);
/// Whether two page identifiers are the same, whatever their letters' case.
bool sameIdentifier(const std::string &a, const std::string &b);

/// The driver's answer: the last JSON object it printed; an empty object when it printed none.
Json lastJsonLine(const std::string &output);

/// The file to act on: the target when it is a regular file, else one of the page files on disk.
std::optional<std::string> chooseFile(Trial &trial, Choices &choices, const std::optional<std::string> &target);

/// Latin-1 of a UTF-8 text whose every character has one; nothing for any other text.
std::optional<std::string> latin1Of(const std::string &text);
bool isUtf8(const std::string &text);
std::string utf8Of(const std::string &latin1);

} // namespace velto::torture
