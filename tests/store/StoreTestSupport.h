#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "Value.h"

namespace store {

inline void PrintTo(const Value& value, std::ostream* out) {
    static const char* kinds[] = {"null", "text", "number", "date", "bool"};
    *out << kinds[static_cast<int>(value.kind())];
    if (!value.isNull()) {
        *out << " \"" << value.asText() << '"';
    }
}

}  // namespace store

namespace store::test {

// A directory of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "storetest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// For as long as it lives, this process acts as a user without privileges where it runs as
// root, whom permissions do not stop; folder and everything in it are given to that user first,
// so that the test can still set their permissions.
class Unprivileged {
public:
    explicit Unprivileged(const std::filesystem::path& folder) {
        if (::geteuid() != 0) {
            return;
        }
        (void)!::chown(folder.c_str(), kNobody, kNobody);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            (void)!::lchown(entry.path().c_str(), kNobody, kNobody);
        }
        if (::seteuid(kNobody) != 0) {
            throw std::runtime_error("seteuid failed");
        }
    }
    ~Unprivileged() {
        if (::getuid() == 0) {
            (void)!::seteuid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
};

// Runs work in a child process, which kills itself with SIGKILL when work returns; false when
// the child ended any other way.
inline bool runKilled(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            work();
        } catch (...) {
            std::_Exit(3);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace store::test
