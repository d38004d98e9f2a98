#pragma once
// Test-only helpers for code that reads the process environment and the working directory: both are
// changed for one test case and put back afterwards.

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

//! A fresh directory tree under the system's temporary directory; `enter` makes one of its
//! directories the working directory. The old working directory comes back and the tree is
//! removed when the guard ends.
class ScopedDir {
  public:
    ScopedDir() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = std::filesystem::canonical(pattern);
    }
    ScopedDir(const ScopedDir&) = delete;
    ScopedDir& operator=(const ScopedDir&) = delete;
    ~ScopedDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(root_, ec);
    }

    const std::filesystem::path& root() const { return root_; }

    //! Creates `relative` (a directory below the root, or the root itself when empty) and enters it.
    void enter(const std::filesystem::path& relative = {}) {
        std::filesystem::create_directories(root_ / relative);
        std::filesystem::current_path(root_ / relative);
    }
    //! Writes `text` to the file `relative` below the root, creating its directories.
    void write(const std::filesystem::path& relative, std::string_view text) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }

    //! True when some directory above the root holds an entry named ".env" (which would take part
    //! in an upward search that the root's tree does not answer).
    bool env_file_above() const {
        for (std::filesystem::path dir = root_.parent_path();; dir = dir.parent_path()) {
            std::error_code ec;
            if (std::filesystem::exists(dir / ".env", ec)) return true;
            if (!dir.has_relative_path()) return false;
        }
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path root_;
};

}  // namespace velkor::testing
