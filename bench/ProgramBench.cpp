// The two programs as a user runs them, each a child process: the peak
// memory of `dvcl check` on the benchmark tree, and the window from launch
// until it shows the tree and idles, with its peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BenchTree.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts the program with its errors thrown away, and its output too unless
// `output` names a pipe's end to write it to.
pid_t Spawn(const std::vector<std::string>& arguments, int output = -1) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output < 0) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Outcome {
    int exitStatus = 0;
    std::int64_t peakResidentBytes = 0;
};

// Runs the program to its end through peak_memory, which measures it from
// outside this large process.
Outcome RunMeasured(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> measured{PEAK_MEMORY_PATH};
    measured.insert(measured.end(), arguments.begin(), arguments.end());
    const pid_t pid = Spawn(measured, pipeEnds[1]);
    close(pipeEnds[1]);
    std::string printed;
    char buffer[64];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
    close(pipeEnds[0]);
    Outcome outcome;
    outcome.exitStatus = ExitStatus(pid);
    outcome.peakResidentBytes = std::atoll(printed.c_str());
    return outcome;
}

// The largest the process's memory has been so far.
std::int64_t PeakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::atoll(line.c_str() + 6) * 1024;
    throw std::runtime_error("no peak memory in /proc for the program");
}

double CpuSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// True when every thread of the process sleeps: none runs, waits for a CPU
// or for the disk.
bool AllThreadsSleep(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos || line.compare(nameEnd, 3, ") S") != 0) return false;
    }
    return true;
}

// A program is idle once its threads together use less than this much CPU
// time over this long a stretch, and all of them sleep at its end. The
// stretch itself is not counted: the idle time starts where the CPU time
// stopped growing.
constexpr double kQuietCpuSeconds = 0.002;
constexpr double kQuietWallSeconds = 0.25;
constexpr double kGiveUpSeconds = 120;

struct Launch {
    double secondsUntilIdle = 0;
    std::int64_t peakResidentBytes = 0;
};

// Launches the program, waits until it idles, then ends it.
Launch RunUntilIdle(const std::vector<std::string>& arguments) {
    struct Sample {
        double wall;
        double cpu;
    };
    std::vector<Sample> samples;
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(arguments);
    clockid_t cpuClock;
    clock_getcpuclockid(pid, &cpuClock);
    Launch launch;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            throw std::runtime_error(arguments[0] + " ended before it went idle");
        samples.push_back({SecondsSince(start), CpuSeconds(cpuClock)});
        const Sample now = samples.back();
        // The first sample from which on the CPU time barely grew.
        const auto quietFrom = std::partition_point(
            samples.begin(), samples.end(),
            [&](const Sample& s) { return now.cpu - s.cpu >= kQuietCpuSeconds; });
        if (now.wall - quietFrom->wall >= kQuietWallSeconds && AllThreadsSleep(pid)) {
            launch.secondsUntilIdle = quietFrom->wall;
            break;
        }
        if (now.wall > kGiveUpSeconds) {
            kill(pid, SIGKILL);
            ExitStatus(pid);
            throw std::runtime_error(arguments[0] + " did not go idle");
        }
    }
    launch.peakResidentBytes = PeakResidentBytes(pid);
    kill(pid, SIGKILL);
    ExitStatus(pid);
    return launch;
}

// A copy of the window program in a folder of its own, with a settings file
// beside it that names the tree file to open, as a user's last file.
class WindowCopy {
  public:
    explicit WindowCopy(const std::string& treeFile) {
        char folder[] = "/tmp/orvessa-bench-window-XXXXXX";
        m_folder = mkdtemp(folder);
        std::filesystem::copy_file(ORVESSA_PATH, m_folder / "orvessa");
        std::ofstream(m_folder / "orvessa.ini")
            << "[lastfile]\nLastPathSave=" << treeFile << "\n[lastsel]\nselindex=0\n";
    }
    ~WindowCopy() { std::filesystem::remove_all(m_folder); }
    WindowCopy(const WindowCopy&) = delete;
    WindowCopy& operator=(const WindowCopy&) = delete;

    Launch Run() const { return RunUntilIdle({(m_folder / "orvessa").string()}); }

  private:
    std::filesystem::path m_folder;
};

constexpr double kMiB = 1024.0 * 1024.0;

// Launch until the window shows the tree and idles, offscreen; range 0 is the
// empty tree. Without a hook in the program, a launch that failed to open the
// tree would idle just as early, so the tree must show in the peak memory.
void WindowLaunchUntilIdle(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const WindowCopy window(bench::TreeFileOnDisk(nodes));
    const std::int64_t emptyPeak =
        nodes > 0 ? WindowCopy(bench::TreeFileOnDisk(0)).Run().peakResidentBytes : 0;
    std::int64_t peak = 0;
    for (auto _ : state) {
        const Launch launch = window.Run();
        state.SetIterationTime(launch.secondsUntilIdle);
        peak = std::max(peak, launch.peakResidentBytes);
    }
    if (peak - emptyPeak < std::int64_t{16} * nodes)
        state.SkipWithError("the window's memory does not show the tree: was it opened?");
    state.counters["peak_rss_mib"] = static_cast<double>(peak) / kMiB;
}

// `dvcl check FILE` on the benchmark tree: its whole peak resident memory.
void DvclCheckPeakMemory(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const std::string file = bench::TreeFileOnDisk(nodes);
    std::int64_t peak = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const Outcome outcome = RunMeasured({DVCL_PATH, "check", file});
        state.SetIterationTime(SecondsSince(start));
        if (outcome.exitStatus != 0) throw std::runtime_error("dvcl check failed");
        peak = std::max(peak, outcome.peakResidentBytes);
    }
    state.counters["bytes_per_node"] = static_cast<double>(peak) / nodes;
    state.counters["peak_rss_mib"] = static_cast<double>(peak) / kMiB;
}

// A program that cannot be run or misbehaves fails its benchmark, not the run.
template <void (*Run)(benchmark::State&)>
void Reported(benchmark::State& state) {
    try {
        Run(state);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void BM_DvclCheckPeakMemory(benchmark::State& state) {
    Reported<DvclCheckPeakMemory>(state);
}

void BM_WindowLaunchUntilIdle(benchmark::State& state) {
    Reported<WindowLaunchUntilIdle>(state);
}

}  // namespace

BENCHMARK(BM_DvclCheckPeakMemory)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLaunchUntilIdle)
    ->Arg(0)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
