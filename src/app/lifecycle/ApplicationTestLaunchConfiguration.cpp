/*
 * Reads a smoke-test switch from the command-line arguments and, only when it is present, a
 * storage folder and a fixture file from the environment. `prepare` then gives the run its own
 * preferences file in a fresh temporary folder, creates the Pages folder and its ".velto" folder
 * through a `FolderDoor`, and can seed the manifest from the fixture. `processEnvironment` builds
 * the map the constructor reads. When the switch is absent, both the constructor and `prepare` do
 * nothing beyond the check.
 */
#include "app/lifecycle/ApplicationTestLaunchConfiguration.h"

#include "platform/FileSystem.h"
#include "platform/FolderDoor.h"
#include "preferences/Preferences.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

extern char **environ;

namespace velto {

ApplicationTestLaunchConfiguration::ApplicationTestLaunchConfiguration(
    const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment) {
    // The argument may appear anywhere in the list, and more than once.
    for (const std::string &argument : arguments) {
        if (argument == smokeArgument) {
            isEnabled = true;
        }
    }
    // Without the switch, the environment variables are ignored.
    if (!isEnabled) {
        return;
    }
    if (auto storage = environment.find(storageVariable); storage != environment.end()) {
        documentURL = std::filesystem::path(storage->second);
    }
    if (auto fixture = environment.find(fixtureVariable); fixture != environment.end()) {
        fixtureURL = std::filesystem::path(fixture->second);
    }
}

namespace {

// `mkdtemp` replaces the trailing "XXXXXX" in `text`'s own buffer and creates the folder, so
// `text` then holds the created path. A failure carries `errno` in the thrown error.
std::filesystem::path makeTemporaryFolder() {
    std::filesystem::path pattern = std::filesystem::temp_directory_path() / "velto-smoke.XXXXXX";
    std::string text = pattern.string();
    if (mkdtemp(text.data()) == nullptr) {
        throw std::filesystem::filesystem_error("Velto couldn’t create a temporary folder for the smoke test.", pattern,
                                                std::error_code(errno, std::generic_category()));
    }
    return text;
}

} // namespace

void ApplicationTestLaunchConfiguration::prepare(const std::optional<std::string> &) {
    if (!isEnabled) {
        return;
    }
    // A new folder on each run; nothing here removes it.
    std::filesystem::path scratch = makeTemporaryFolder();
    // The user's own preferences stay untouched: this run keeps its own, which it may also reset.
    privatePreferencesFile = scratch / "Velto.json";
    // Static so the store outlives this call, since the preferences keep only its raw pointer. A
    // later call replaces it, and `useStorage` then receives the new pointer.
    static std::unique_ptr<PreferencesStore> privateStore;
    privateStore = std::make_unique<PreferencesStore>(
        std::make_unique<DefaultsDomain>(QString::fromStdString(privatePreferencesFile.string())),
        VeltoNotificationCenter::defaultCenter());
    VeltoPreferences::useStorage(privateStore.get());

    // Without a storage variable, the pages go inside the scratch folder. Its path is printed and
    // flushed at once, so an outside reader can find it.
    if (!documentURL) {
        documentURL = scratch / "Pages";
        std::printf("Velto smoke test: Pages folder %s\n", documentURL->c_str());
        std::fflush(stdout);
    }
    // Into the Pages folder through a door on it, as the library goes: a ".velto" that leads out of it is refused.
    FolderDoor pages(defaultFileSystem(), *documentURL);
    // `FileSystemError` is rethrown as a standard `filesystem_error`, keeping its message, path
    // and code, so a caller catching `std::exception` handles it.
    try {
        pages.createDirectories(*documentURL);
        pages.createDirectories(*documentURL / ".velto");
        // Without a fixture, only the two folders are made.
        if (!fixtureURL) {
            return;
        }
        // Only where no manifest is yet.
        pages.replaceIfUnchanged(*documentURL / ".velto" / "manifest.json", defaultFileSystem().readFile(*fixtureURL),
                                 std::nullopt);
    } catch (const FileSystemError &error) {
        throw std::filesystem::filesystem_error(error.what(), error.path(),
                                                std::error_code(error.code(), std::generic_category()));
    }
}

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    // Entries without '=' are skipped. For a repeated name, `emplace` keeps the first value.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto separator = text.find('=');
        if (separator != std::string::npos) {
            // Splits at the first '=', so values may contain '='. For example, "A=b=c" gives A
            // mapped to "b=c".
            environment.emplace(text.substr(0, separator), text.substr(separator + 1));
        }
    }
    return environment;
}

} // namespace velto
