#include "FileActions.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velto::torture {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

/// Writes the bytes in place, as an editor that truncates and rewrites does; false when the file refused.
bool writeInPlace(const fs::path &path, const std::string &bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

/// Makes a new file with the bytes; false when a file of the name is there already.
bool writeNewFile(const fs::path &path, const std::string &bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

/// Writes a temporary beside the file and renames it over, as editors and sync tools save.
bool writeAtomically(const fs::path &path, const std::string &bytes) {
    fs::path temporary = path;
    temporary += ".new";
    if (!writeInPlace(temporary, bytes)) {
        return false;
    }
    // As editors do, the new file keeps the permissions of the one it replaces.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        ::chmod(temporary.c_str(), status.st_mode & 07777);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool appendBytes(const fs::path &path, const std::string &bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

bool isRegularFile(const fs::path &path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

/// The driver's answer: the last JSON object it printed; an empty object when it printed none.
Json lastJsonLine(const std::string &output) {
    auto lines = linesOf(output);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->empty() && line->front() == '{') {
            try {
                Json answer = decodeJSON(*line);
                return answer.is_object() ? answer : Json::object();
            } catch (const std::exception &) {
                return Json::object();
            }
        }
    }
    return Json::object();
}

/// The lines of a token-bearing text that carry a token, for an edit to pick from.
std::vector<std::string> tokenLines(const std::string &text) {
    std::vector<std::string> result;
    for (const auto &line : linesOf(text)) {
        if (!tokenCounts(line).empty()) {
            result.push_back(line);
        }
    }
    return result;
}

bool sameIdentifier(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

/// The file to act on: the target when it is a regular file, else one of the page files on disk.
std::optional<std::string> chooseFile(Trial &trial, Choices &choices, const std::optional<std::string> &target) {
    if (target && isRegularFile(trial.folders.pages / *target)) {
        return target;
    }
    std::vector<std::string> files;
    for (const auto &path : trial.pageFilesOnDisk()) {
        if (isRegularFile(trial.folders.pages / path)) {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        return std::nullopt;
    }
    return choices.among(files);
}

/// Latin-1 of a UTF-8 text whose every character has one; nothing for any other text.
std::optional<std::string> latin1Of(const std::string &text) {
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x80) {
            result += text[index];
        } else if ((byte == 0xC2 || byte == 0xC3) && index + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[++index]);
            result += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return result;
}

bool isUtf8(const std::string &text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto byte = static_cast<unsigned char>(text[index]);
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || index + length > text.size()) {
            return false;
        }
        for (std::size_t next = 1; next < length; ++next) {
            if ((static_cast<unsigned char>(text[index + next]) >> 6) != 0x2) {
                return false;
            }
        }
        index += length;
    }
    return true;
}

std::string utf8Of(const std::string &latin1) {
    std::string result;
    for (char character : latin1) {
        auto byte = static_cast<unsigned char>(character);
        if (byte < 0x80) {
            result += character;
        } else {
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

} // namespace velto::torture
