// Start-up to the first frame of a window with 1,000 text rows on Xvfb,
// beside the same rows drawn by a plain Xlib + Xft program in the same run.
// Reports the ratios (goal: time within 1.5x, peak memory within 2x).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "XvfbServer.h"

namespace {

struct Run {
	double seconds = -1;
	long peakKilobytes = 0;
};

// Starts program on display, times it until it prints its first line,
// then waits for it and takes its peak resident size.
Run
TimeProgram(const std::string& program, const std::string& display)
{
	Run run;
	int fds[2];
	if (pipe(fds) != 0)
		return run;
	auto start = std::chrono::steady_clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fds[1], 1);
		close(fds[0]);
		setenv("DISPLAY", display.c_str(), 1);
		setenv("KESTRINE_DISPLAY_BACKEND", "x11", 1);
		execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	close(fds[1]);
	char buffer[64];
	pollfd poller = {fds[0], POLLIN, 0};
	if (poll(&poller, 1, 20000) > 0 && read(fds[0], buffer, sizeof(buffer)) > 0) {
		run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
			.count();
	}
	close(fds[0]);
	int status = 0;
	rusage usage = {};
	if (wait4(pid, &status, 0, &usage) == pid)
		run.peakKilobytes = usage.ru_maxrss;
	return run;
}


std::string
BenchDir()
{
	char path[4096];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return ".";
	path[length] = '\0';
	std::string self(path);
	return self.substr(0, self.rfind('/'));
}


double
Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}


void
BM_StartupToFirstFrame(benchmark::State& state)
{
	kestrine_test::XvfbServer xvfb;
	if (!kestrine_test::HaveXTools() || xvfb.Start() != B_OK) {
		state.SkipWithError("Xvfb is not available");
		return;
	}
	std::string dir = BenchDir();
	std::string kestrine = dir + "/kestrine_startup_rows";
	std::string reference = dir + "/xft_reference_rows";
	// Warm the page cache and the font caches of both.
	TimeProgram(kestrine, xvfb.Display());
	TimeProgram(reference, xvfb.Display());

	std::vector<double> ours;
	std::vector<double> theirs;
	long oursPeak = 0;
	long theirsPeak = 0;
	for (auto _ : state) {
		Run a = TimeProgram(kestrine, xvfb.Display());
		Run b = TimeProgram(reference, xvfb.Display());
		if (a.seconds < 0 || b.seconds < 0) {
			state.SkipWithError("a program did not draw its first frame");
			return;
		}
		state.SetIterationTime(a.seconds);
		ours.push_back(a.seconds);
		theirs.push_back(b.seconds);
		oursPeak = std::max(oursPeak, a.peakKilobytes);
		theirsPeak = std::max(theirsPeak, b.peakKilobytes);
	}
	double oursMedian = Median(ours);
	double theirsMedian = Median(theirs);
	state.counters["kestrine_ms"] = oursMedian * 1000;
	state.counters["xft_reference_ms"] = theirsMedian * 1000;
	state.counters["time_ratio"] = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
	state.counters["kestrine_peak_kb"] = static_cast<double>(oursPeak);
	state.counters["xft_reference_peak_kb"] = static_cast<double>(theirsPeak);
	state.counters["memory_ratio"] = theirsPeak > 0 ? double(oursPeak) / theirsPeak : 0;
}

}	// namespace

BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
