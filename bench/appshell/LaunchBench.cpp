// A second start that hands one path to the running instance, beside the
// cold start of that instance in the same run (both on Xvfb, without a
// window manager), in interleaved pairs. Two figures: the second start
// until the node's window is mapped (forwarded / cold, goal: at most 0.5),
// and the second start's exec until its exit, which comes once the
// instance has taken the request (second_start_exit_to_cold, goal: at most
// 0.25). The cold start is timed from exec to its window's map, which is
// after its first frame is drawn.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Watches the top-level windows of a display for one that is mapped with a
// given title. Selected before the program starts, so no map is missed.
class MapWatcher {
public:
	explicit MapWatcher(const std::string& display)
		:
		fDisplay(XOpenDisplay(display.c_str()))
	{
		if (fDisplay != nullptr)
			XSelectInput(fDisplay, DefaultRootWindow(fDisplay), SubstructureNotifyMask);
	}

	~MapWatcher()
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
	}

	bool IsOpen() const { return fDisplay != nullptr; }

	// The moment the window titled title was mapped (or had that title
	// once mapped); false if that did not happen within limit.
	bool WaitForMapped(const std::string& title, std::chrono::milliseconds limit,
		Clock::time_point* when)
	{
		auto deadline = Clock::now() + limit;
		while (Clock::now() < deadline) {
			while (XPending(fDisplay) > 0) {
				XEvent event;
				XNextEvent(fDisplay, &event);
				Window window = 0;
				if (event.type == MapNotify) {
					window = event.xmap.window;
					// A title set after the map arrives as a property change.
					XSelectInput(fDisplay, window, PropertyChangeMask);
				} else if (event.type == PropertyNotify)
					window = event.xproperty.window;
				if (window != 0 && _TitleOf(window) == title) {
					*when = Clock::now();
					return true;
				}
			}
			pollfd poller = {ConnectionNumber(fDisplay), POLLIN, 0};
			poll(&poller, 1, 20);
		}
		return false;
	}

private:
	std::string _TitleOf(Window window)
	{
		XTextProperty property = {};
		std::string title;
		if (XGetWMName(fDisplay, window, &property) != 0 && property.value != nullptr) {
			title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
			XFree(property.value);
		}
		return title;
	}

	Display* fDisplay;
};


// The program timed: this build's, or KESTRINE_BENCH_BINARY to time another
// build's the same way. KESTRINE_BENCH_BASELINE names another build's
// binary (an older one) to time too, a round of it before each round of
// this one, for a before and after in the same run.
const char*
Binary()
{
	const char* binary = getenv("KESTRINE_BENCH_BINARY");
	return binary != nullptr && binary[0] != '\0' ? binary : KESTRINE_BINARY;
}


const char*
Baseline()
{
	const char* binary = getenv("KESTRINE_BENCH_BASELINE");
	return binary != nullptr && binary[0] != '\0' ? binary : nullptr;
}


pid_t
Spawn(const char* binary, const std::string& path, const std::string& display,
	const std::string& runtime)
{
	pid_t pid = fork();
	if (pid == 0) {
		setenv("DISPLAY", display.c_str(), 1);
		setenv("KESTRINE_DISPLAY_BACKEND", "x11", 1);
		setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
		execl(binary, binary, path.c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	return pid;
}


struct Round {
	double coldSeconds = -1;
	double forwardedSeconds = -1;
	double exitSeconds = -1;
};


// One instance started cold on one node, then a second start on another
// node; the instance is ended afterwards.
Round
LaunchRound(const char* binary, const std::string& display, const std::filesystem::path& root,
	int index)
{
	Round round;
	std::filesystem::path runtime = root / ("runtime" + std::to_string(index));
	std::filesystem::create_directories(runtime);
	std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
	std::string first = (root / ("first" + std::to_string(index))).string();
	std::string second = (root / ("second" + std::to_string(index))).string();
	std::ofstream(first).put('\n');
	std::ofstream(second).put('\n');

	MapWatcher watcher(display);
	if (!watcher.IsOpen())
		return round;

	Clock::time_point start = Clock::now();
	Clock::time_point mapped;
	pid_t instance = Spawn(binary, first, display, runtime.string());
	if (instance > 0 && watcher.WaitForMapped("Attributes of " + first, std::chrono::seconds(20),
			&mapped)) {
		round.coldSeconds = std::chrono::duration<double>(mapped - start).count();

		start = Clock::now();
		pid_t forwarder = Spawn(binary, second, display, runtime.string());
		if (forwarder > 0 && watcher.WaitForMapped("Attributes of " + second,
				std::chrono::seconds(20), &mapped)) {
			round.forwardedSeconds = std::chrono::duration<double>(mapped - start).count();
		}
		if (forwarder > 0) {
			int status;
			waitpid(forwarder, &status, 0);
		}

		// Exec to exit alone: the map is not waited for, the exit is.
		std::string third = (root / ("third" + std::to_string(index))).string();
		std::ofstream(third).put('\n');
		start = Clock::now();
		pid_t exiting = Spawn(binary, third, display, runtime.string());
		int status = -1;
		if (exiting > 0 && waitpid(exiting, &status, 0) == exiting && WIFEXITED(status)
			&& WEXITSTATUS(status) == 0) {
			round.exitSeconds = std::chrono::duration<double>(Clock::now() - start).count();
		}
	}
	if (instance > 0) {
		kill(instance, SIGTERM);
		int status;
		waitpid(instance, &status, 0);
	}
	return round;
}


double
Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}


void
BM_ForwardedOpenBesideColdStart(benchmark::State& state)
{
	kestrine_test::XvfbServer xvfb;
	if (!kestrine_test::HaveXTools() || xvfb.Start() != B_OK) {
		state.SkipWithError("Xvfb is not available");
		return;
	}
	std::string pattern = (std::filesystem::temp_directory_path() / "kestrine-launch-XXXXXX")
		.string();
	if (mkdtemp(pattern.data()) == nullptr) {
		state.SkipWithError("no temporary directory");
		return;
	}
	std::filesystem::path root = pattern;

	// Warm the page cache and the font caches.
	const char* baseline = Baseline();
	if (baseline != nullptr)
		LaunchRound(baseline, xvfb.Display(), root, 0);
	LaunchRound(Binary(), xvfb.Display(), root, 0);

	std::vector<double> cold;
	std::vector<double> forwarded;
	std::vector<double> exitToCold;
	std::vector<double> exited;
	std::vector<double> baselineCold;
	std::vector<double> baselineExited;
	std::vector<double> coldToBaseline;
	int index = 1;
	for (auto _ : state) {
		Round before;
		if (baseline != nullptr)
			before = LaunchRound(baseline, xvfb.Display(), root, index++);
		Round round = LaunchRound(Binary(), xvfb.Display(), root, index++);
		if (round.coldSeconds < 0 || round.forwardedSeconds < 0 || round.exitSeconds < 0
			|| (baseline != nullptr && (before.coldSeconds < 0 || before.exitSeconds < 0))) {
			state.SkipWithError("a window did not appear or a second start failed");
			break;
		}
		if (baseline != nullptr) {
			baselineCold.push_back(before.coldSeconds);
			baselineExited.push_back(before.exitSeconds);
			coldToBaseline.push_back(round.coldSeconds / before.coldSeconds);
		}
		state.SetIterationTime(round.forwardedSeconds);
		cold.push_back(round.coldSeconds);
		forwarded.push_back(round.forwardedSeconds);
		exited.push_back(round.exitSeconds);
		// Pair by pair, so that the machine's drift cancels out.
		exitToCold.push_back(round.exitSeconds / round.coldSeconds);
	}
	std::error_code ignored;
	std::filesystem::remove_all(root, ignored);

	double coldMedian = Median(cold);
	double forwardedMedian = Median(forwarded);
	state.counters["cold_start_ms"] = coldMedian * 1000;
	state.counters["forwarded_open_ms"] = forwardedMedian * 1000;
	state.counters["forwarded_to_cold"] = coldMedian > 0 ? forwardedMedian / coldMedian : 0;
	state.counters["second_start_exit_ms"] = Median(exited) * 1000;
	state.counters["second_start_exit_to_cold"] = Median(exitToCold);
	if (baseline != nullptr) {
		state.counters["baseline_cold_start_ms"] = Median(baselineCold) * 1000;
		state.counters["baseline_second_start_exit_ms"] = Median(baselineExited) * 1000;
		// Pair by pair: this build's cold start over the baseline's.
		state.counters["cold_start_to_baseline"] = Median(coldToBaseline);
	}
}

}	// namespace

BENCHMARK(BM_ForwardedOpenBesideColdStart)->UseManualTime()->Iterations(15)
	->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
