#pragma once

// Small fixtures shared by the test suites: a temporary folder per test,
// crafted tree files, and a progress sink that records what it was told.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ClassTree.h"
#include "core/NodeRecord.h"
#include "core/ProgressSink.h"
#include "core/TreeFile.h"
#include "core/TreeText.h"

namespace testing_support {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "orvessa-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string operator/(std::string_view name) const { return (m_path / name).string(); }
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Compress(std::string_view payload, int level = 9) {
    uLongf size = compressBound(payload.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(payload.data()), payload.size(), level);
    out.resize(size);
    return out;
}

// What stock zlib makes of a zlib stream holding `size` bytes; empty when it
// cannot read it.
inline std::string Inflate(std::string_view stream, std::size_t size) {
    std::string out(size, '\0');
    uLongf length = size;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

inline std::string Int32Bytes(std::int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline std::string RecordBytes(const core::NodeRecord& rec) {
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Payload of records given as (level, name) pairs, with unit name "U<name>".
inline std::string Payload(const std::vector<std::pair<int, std::string>>& records) {
    std::string payload;
    for (const auto& [level, name] : records)
        payload += RecordBytes(core::MakeNodeRecord(name, "U" + name, level));
    return payload;
}

// A tree file as the writer lays it out: size, then the zlib stream.
inline std::string TreeFileBytes(std::string_view payload) {
    return Int32Bytes(static_cast<std::int32_t>(payload.size())) + Compress(payload);
}

// Builds a tree from indented text (3 spaces per level, "name\tunit").
inline core::ClassTree BuildTree(std::string_view outline) {
    std::string text;
    for (char c : outline) {
        if (c == '\t')
            text += core::kUnitFileLabel;
        else
            text += c;
    }
    return core::ImportTreeText(text);
}

// The whole outline of a tree as one text, so one assertion shows both trees.
inline std::string TreeOutline(const core::ClassTree& tree) {
    std::string text;
    core::WriteTreeOutline(tree, [&](core::TreeNode, std::string_view line) { text += line; });
    return text;
}

// The outline of the tree that a tree file's bytes hold.
inline std::string OutlineOfTreeFile(std::string_view bytes) {
    core::NoProgress progress;
    return TreeOutline(core::DecodeTreeFile(bytes, progress));
}

// A small tree of two roots with branches of different depths.
inline constexpr const char* kSampleOutline =
    "A\n"
    "   B\n"
    "      C\n"
    "      D\n"
    "   E\n"
    "F\n"
    "   G\n";

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The first node in pre-order with this caption.
inline core::TreeNode Find(const core::ClassTree& tree, std::string_view caption) {
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next())
        if (n->Caption() == caption) return n;
    ADD_FAILURE() << "no node " << caption;
    return nullptr;
}

// Runs `work` on a thread with a 1 MiB stack: a recursion over the levels of a
// 100,000-deep tree needs more than that, even at 16 bytes a call.
inline void RunWithSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    auto run = [](void* function) -> void* {
        (*static_cast<const std::function<void()>*>(function))();
        return nullptr;
    };
    ASSERT_EQ(0,
              pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

class RecordingProgress : public core::ProgressSink {
  public:
    void Start(int maximum) override {
        ++Starts;
        Maximum = maximum;
        Calls += 'S';
    }
    void Advance(int step, std::string_view itemText) override {
        Steps.push_back(step);
        Texts.emplace_back(itemText);
        Calls += 'a';
    }
    void Finish() override {
        ++Finishes;
        Calls += 'F';
    }
    // On a thread of its own when BusyOnThread is set, as the window runs it.
    void RunBusy(const std::function<void()>& work) override {
        Calls += 'B';
        if (!BusyOnThread) return work();
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure) std::rethrow_exception(failure);
    }

    bool BusyOnThread = false;
    // One letter a call: S Start, a Advance, B RunBusy, F Finish.
    std::string Calls;
    int Starts = 0;
    int Finishes = 0;
    int Maximum = -1;
    std::vector<int> Steps;
    std::vector<std::string> Texts;
};

// What a program the tests ran printed, and how it ended.
struct ProgramRun {
    std::string out;
    std::string err;
    int code = -1;
};

// Where the program's standard input comes from and its output goes.
struct ProgramStreams {
    std::string in = "/dev/null";
    // When given, takes standard output (ProgramRun::out stays empty).
    std::string out = {};
};

// The test's environment without the variables named in `unset`, with the
// "NAME=value" entries of `set` instead of their old values.
inline std::vector<std::string> Environment(const std::vector<std::string>& unset,
                                            const std::vector<std::string>& set) {
    std::vector<std::string> names = unset;
    for (const std::string& entry : set) names.push_back(entry.substr(0, entry.find('=')));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end())
            environment.emplace_back(text);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

// Runs a program as a shell would. Output goes to files rather than pipes so
// a large listing cannot stall the child.
inline ProgramRun RunProgram(const std::string& program, std::vector<std::string> args,
                             const ProgramStreams& streams = {},
                             std::vector<std::string> environment = Environment({}, {})) {
    TempDir capture;
    const std::string outPath = streams.out.empty() ? capture / "stdout" : streams.out;
    const std::string errPath = capture / "stderr";

    args.insert(args.begin(), program);
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts) list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (streams.out.empty()) run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace testing_support
