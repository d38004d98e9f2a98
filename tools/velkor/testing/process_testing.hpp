#pragma once
// Test-only helpers for code that reads the process environment, the working directory or files:
// each is changed for one test case and put back afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::testing {

//! Sets and unsets environment variables; every variable touched gets its old value (or absence)
//! back when the guard ends, including variables others set in the meantime.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

    static std::optional<std::string> get(const std::string& name) {
        const char* value = ::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }

  private:
    void remember(const std::string& name) {
        if (!saved_.contains(name)) saved_.emplace(name, get(name));
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

//! A fresh folder under the system's temporary directory, removed with everything in it when the
//! guard ends; `enter` makes one of its directories the working directory, and the old working
//! directory comes back at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
            return;
        }
        path_ = std::filesystem::canonical(pattern);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        if (previous_) std::filesystem::current_path(*previous_, ignored);
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

    //! Writes `text` into the file `name` (a path below the folder), creating its directories; the
    //! file's path.
    std::string write(const std::filesystem::path& name, std::string_view text) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

    //! Creates `relative` (a directory below the folder, or the folder itself when empty) and
    //! enters it.
    void enter(const std::filesystem::path& relative = {}) {
        if (!previous_) previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(path_ / relative);
        std::filesystem::current_path(path_ / relative);
    }

    //! True when some directory above the folder holds an entry named ".env" (which would take
    //! part in an upward search that the folder's tree does not answer).
    bool env_file_above() const {
        for (std::filesystem::path dir = path_.parent_path();; dir = dir.parent_path()) {
            std::error_code ec;
            if (std::filesystem::exists(dir / ".env", ec)) return true;
            if (!dir.has_relative_path()) return false;
        }
    }

  private:
    std::optional<std::filesystem::path> previous_;
    std::filesystem::path path_;
};

}  // namespace velkor::testing
