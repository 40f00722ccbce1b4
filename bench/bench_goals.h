// The goals of a benchmark program: each figure is compared with its goal and printed with the
// verdict, and the program's exit status says whether every goal held, so that
// `ctest --preset release -L bench` passes only when each bench meets its goals.
//
//   qvbench::Goals goals;
//   goals.atMost("file list late/early page", lateOverEarly, 1.3);
//   return goals.exitCode();
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qvbench {

// Profiles only the timed part of a bench: with QVBENCH_PERF_CTL naming the control fifo of a
// `perf record --control=fifo:<path> --delay=-1` that runs the bench, sampling is on while a
// window lives. Without the variable it does nothing.
//
//   QVBENCH_PERF_CTL=/tmp/ctl perf record --control=fifo:/tmp/ctl --delay=-1 -g ./bench_x
//   { qvbench::PerfWindow profiled; ...timed loop... }
class PerfWindow
{
public:
    PerfWindow() { send("enable\n"); }
    ~PerfWindow() { send("disable\n"); }
    PerfWindow(const PerfWindow &) = delete;
    PerfWindow &operator=(const PerfWindow &) = delete;

private:
    static void send(const char *command)
    {
        static const int fd = [] {
            const char *path = std::getenv("QVBENCH_PERF_CTL");
            return path && *path ? ::open(path, O_WRONLY | O_CLOEXEC) : -1;
        }();
        if (fd >= 0) {
            const std::size_t n = std::char_traits<char>::length(command);
            [[maybe_unused]] const auto written = ::write(fd, command, n);
        }
    }
};

// The median of the figures (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of the calling thread in nanoseconds: the client's own work on its loop, without the
// time a local service spends answering on its own threads.
inline double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The machine's floor for a loop's gaps: a thread of its own that does nothing but sleep 1 ms at a
// time and notes the longest time between two wake-ups. What a busy machine makes any thread wait
// for a core shows here too; a loop's gap far above this one is the program's own.
class IdleTicker
{
public:
    IdleTicker()
        : m_thread([this] {
              using Clock = std::chrono::steady_clock;
              auto last = Clock::now();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  const auto now = Clock::now();
                  const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                  if (gap > m_longest.load())
                      m_longest = gap;
                  last = now;
              }
          })
    {
    }
    ~IdleTicker()
    {
        m_stop = true;
        m_thread.join();
    }
    IdleTicker(const IdleTicker &) = delete;
    IdleTicker &operator=(const IdleTicker &) = delete;
    // The longest gap in ms since the last reset (or the start).
    double longestMs() const { return m_longest.load(); }
    void reset() { m_longest = 0; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longest{0};
    std::thread m_thread;
};

class Goals
{
public:
    // A figure of 0 or less was not measured (its benchmark filtered out): printed, not counted.
    void atMost(const std::string &what, double value, double goal) { check(what, value, goal, true); }
    void atLeast(const std::string &what, double value, double goal) { check(what, value, goal, false); }
    // A figure that cannot be had counts as a missed goal.
    void fail(const std::string &what)
    {
        ++m_missed;
        std::printf("goal MISSED: %s\n", what.c_str());
        std::fflush(stdout);
    }
    int missed() const { return m_missed; }
    int exitCode() const
    {
        std::printf(m_missed ? "%d goal(s) missed\n" : "every goal met\n", m_missed);
        std::fflush(stdout);
        return m_missed ? 1 : 0;
    }

private:
    void check(const std::string &what, double value, double goal, bool atMost)
    {
        const char *sign = atMost ? "<=" : ">=";
        if (!(value > 0)) {
            std::printf("goal not measured: %s (goal %s %.2f)\n", what.c_str(), sign, goal);
        } else {
            const bool met = atMost ? value <= goal : value >= goal;
            if (!met)
                ++m_missed;
            std::printf("goal %s: %s %.2f (goal %s %.2f)\n", met ? "met" : "MISSED", what.c_str(), value, sign, goal);
        }
        std::fflush(stdout);
    }
    int m_missed = 0;
};

} // namespace qvbench
