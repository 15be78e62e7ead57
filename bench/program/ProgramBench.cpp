// The real program measured from outside, as a user meets it, each figure
// beside a bare Xlib + Xft client doing the same work (or a C loop) in the
// same run, on one Xvfb without a window manager. Rounds alternate the two
// sides (interleaved pairs, the order swapped every round) and report
// medians, since the machine is shared.
//
// - BM_FirstFrame/N: exec of the kestrine binary on a node of N attributes
//   until the X server has handled its first frame (its first image put,
//   seen through RECORD), beside exec of xft_reference_rows drawing N rows
//   until the server has handled its rows (the round trip after them).
//   Also both peak resident sizes (the processes end right after).
// - BM_InstructionsPerAttribute: the same start under callgrind at 10 and
//   at 2,978 attributes; what one more attribute costs up to the first
//   frame, in instructions.
// - BM_WheelScroll: 150 wheel steps down, one every 10 ms, on the window
//   of the largest node, CPU of the program plus the X server, beside the
//   reference scrolling the same rows by the same amount.
// - BM_Paste: 1,000 attributes copied in one window and pasted into
//   another on an empty node, from the Ctrl+V key press until listxattr
//   lists all of them, beside a C loop of setxattr writing the same.

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FrameRecorder.h"
#include "XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program's first window: where the application puts it, content size.
constexpr int kWindowLeft = 30;
constexpr int kWindowTop = 30;
constexpr int kWindowWidth = 401;
constexpr int kWindowHeight = 201;
// "user.haiku.attr000000" and its NUL: 22 bytes, 2,978 of them fill the
// 64 KiB a name list may hold.
constexpr int kMostAttributes = 2978;
constexpr uint32_t kStringType = 0x43535452;	// 'CSTR'

double
Seconds(Clock::time_point from, Clock::time_point to)
{
	return std::chrono::duration<double>(to - from).count();
}


double
Median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	size_t middle = values.size() / 2;
	return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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


std::string
AttributeName(int i)
{
	char name[32];
	std::snprintf(name, sizeof(name), "user.haiku.attr%06d", i);
	return name;
}


std::string
AttributeValue(int i)
{
	std::string value(reinterpret_cast<const char*>(&kStringType), sizeof(kStringType));
	value += "Hello, attributes " + std::to_string(i * 7);
	value += '\0';
	return value;
}


// A file on /dev/shm (a tmpfs: 64 KiB name lists), removed at the end.
class NodeFile {
public:
	explicit NodeFile(int attributes)
	{
		char pattern[] = "/dev/shm/kestrine-program-bench-XXXXXX";
		int fd = mkstemp(pattern);
		if (fd < 0)
			return;
		close(fd);
		fPath = pattern;
		for (int i = 0; i < attributes; i++) {
			std::string value = AttributeValue(i);
			if (setxattr(fPath.c_str(), AttributeName(i).c_str(), value.data(), value.size(),
					0) != 0) {
				fPath.clear();
				return;
			}
		}
	}
	~NodeFile()
	{
		if (!fPath.empty())
			unlink(fPath.c_str());
	}
	NodeFile(const NodeFile&) = delete;
	NodeFile& operator=(const NodeFile&) = delete;

	bool IsValid() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }

	int Count() const
	{
		std::vector<char> names(65536);
		ssize_t size = listxattr(fPath.c_str(), names.data(), names.size());
		return size < 0 ? -1 : static_cast<int>(std::count(names.begin(),
			names.begin() + size, '\0'));
	}

	void RemoveAll() const
	{
		std::vector<char> names(65536);
		ssize_t size = listxattr(fPath.c_str(), names.data(), names.size());
		for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1)
			removexattr(fPath.c_str(), &names[i]);
	}

private:
	std::string fPath;
};


// CPU time of a process, all its threads, in seconds.
double
CpuSeconds(pid_t pid)
{
	std::string dir = "/proc/" + std::to_string(pid) + "/task";
	DIR* tasks = opendir(dir.c_str());
	if (tasks == nullptr)
		return 0;
	double total = 0;
	while (dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream stat(dir + "/" + entry->d_name + "/schedstat");
		double nanoseconds = 0;
		if (stat >> nanoseconds)
			total += nanoseconds / 1e9;
	}
	closedir(tasks);
	return total;
}


// The Xvfb this process started (XvfbServer runs it as a child).
pid_t
XvfbPid()
{
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return -1;
	pid_t found = -1;
	while (dirent* entry = readdir(proc)) {
		pid_t pid = std::atoi(entry->d_name);
		if (pid <= 0)
			continue;
		std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
		std::string line;
		std::getline(file, line);
		// "pid (comm) state ppid ..."
		size_t close = line.rfind(')');
		size_t open = line.find('(');
		if (close == std::string::npos || open == std::string::npos)
			continue;
		std::string comm = line.substr(open + 1, close - open - 1);
		int parent = 0;
		char stateCode = 0;
		if (std::sscanf(line.c_str() + close + 1, " %c %d", &stateCode, &parent) == 2
			&& parent == getpid() && comm == "Xvfb") {
			found = pid;
			break;
		}
	}
	closedir(proc);
	return found;
}


struct Child {
	pid_t pid = -1;
	long peakKilobytes = 0;

	// Ends the process (if it still runs) and takes its peak resident size.
	void Reap()
	{
		if (pid <= 0)
			return;
		kill(pid, SIGTERM);
		int status = 0;
		rusage usage = {};
		auto deadline = Clock::now() + 3s;
		pid_t done = 0;
		while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0 && Clock::now() < deadline)
			std::this_thread::sleep_for(1ms);
		if (done == 0) {
			kill(pid, SIGKILL);
			done = wait4(pid, &status, 0, &usage);
		}
		if (done == pid)
			peakKilobytes = usage.ru_maxrss;
		pid = -1;
	}
};


Child
Spawn(const std::vector<std::string>& argv, const std::string& display,
	const std::string& runtime)
{
	Child child;
	child.pid = fork();
	if (child.pid == 0) {
		int null = open("/dev/null", O_RDWR);
		dup2(null, 1);
		dup2(null, 2);
		setenv("DISPLAY", display.c_str(), 1);
		setenv("KESTRINE_DISPLAY_BACKEND", "x11", 1);
		setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		execv(args[0], args.data());
		_exit(127);
	}
	return child;
}


// The bench's connections, all open before the recorder's (whose clients
// are the ones that connect later).
struct Session {
	kestrine_test::XvfbServer xvfb;
	Display* display = nullptr;
	std::unique_ptr<FrameRecorder> recorder;
	pid_t xvfbPid = -1;
	std::string runtime;
	std::string dir = BenchDir();

	bool Start(std::string* why)
	{
		if (!kestrine_test::HaveXTools() || xvfb.Start() != B_OK) {
			*why = "Xvfb is not available";
			return false;
		}
		display = XOpenDisplay(xvfb.Display().c_str());
		int event = 0, error = 0, major = 0, minor = 0;
		if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
			*why = "no XTEST on the display";
			return false;
		}
		XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
		recorder = std::make_unique<FrameRecorder>(xvfb.Display());
		if (!recorder->IsOpen()) {
			*why = "no RECORD on the display";
			return false;
		}
		xvfbPid = XvfbPid();
		char pattern[] = "/tmp/kestrine-program-bench-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			*why = "no runtime directory";
			return false;
		}
		runtime = pattern;
		return true;
	}

	~Session()
	{
		recorder.reset();
		if (display != nullptr)
			XCloseDisplay(display);
		if (!runtime.empty())
			std::filesystem::remove_all(runtime);
	}

	std::string Kestrine() const { return KESTRINE_BINARY; }
	std::string Reference() const { return dir + "/../interface/xft_reference_rows"; }

	// Starts argv and waits for its first frame by rule; seconds from exec.
	double StartAndWait(const std::vector<std::string>& argv, FrameRecorder::Rule rule,
		Child* child, std::chrono::milliseconds limit = 20000ms)
	{
		recorder->Arm(rule);
		auto start = Clock::now();
		*child = Spawn(argv, xvfb.Display(), runtime);
		Clock::time_point frame;
		if (!recorder->WaitForFrame(limit, &frame))
			return -1;
		return Seconds(start, frame);
	}

	void Pointer(int x, int y)
	{
		XTestFakeMotionEvent(display, -1, x, y, 0);
		XSync(display, False);
	}

	void Button(unsigned button)
	{
		XTestFakeButtonEvent(display, button, True, 0);
		XTestFakeButtonEvent(display, button, False, 0);
		XFlush(display);
	}

	void Key(KeySym key, KeySym modifier = NoSymbol)
	{
		KeyCode code = XKeysymToKeycode(display, key);
		KeyCode held = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
		if (held != 0)
			XTestFakeKeyEvent(display, held, True, 0);
		XTestFakeKeyEvent(display, code, True, 0);
		XTestFakeKeyEvent(display, code, False, 0);
		if (held != 0)
			XTestFakeKeyEvent(display, held, False, 0);
		XSync(display, False);
	}

	// Waits for a top-level window with this title to be mapped.
	Window WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
	{
		auto deadline = Clock::now() + limit;
		while (Clock::now() < deadline) {
			Window root = 0, parent = 0, *children = nullptr;
			unsigned count = 0;
			XSync(display, False);
			if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
					&count) != 0) {
				for (unsigned i = 0; i < count; i++) {
					XWindowAttributes attributes;
					XTextProperty name = {};
					if (XGetWindowAttributes(display, children[i], &attributes) == 0
						|| attributes.map_state != IsViewable
						|| XGetWMName(display, children[i], &name) == 0 || name.value == nullptr)
						continue;
					std::string found(reinterpret_cast<const char*>(name.value), name.nitems);
					XFree(name.value);
					if (found == title) {
						Window window = children[i];
						XFree(children);
						return window;
					}
				}
				if (children != nullptr)
					XFree(children);
			}
			while (XPending(display) > 0) {
				XEvent event;
				XNextEvent(display, &event);
			}
			std::this_thread::sleep_for(5ms);
		}
		return 0;
	}
};


void
BM_FirstFrame(benchmark::State& state)
{
	const int rows = static_cast<int>(state.range(0));
	Session session;
	std::string why;
	if (!session.Start(&why)) {
		state.SkipWithError(why.c_str());
		return;
	}
	NodeFile node(rows);
	if (!node.IsValid()) {
		state.SkipWithError("could not make the node on /dev/shm");
		return;
	}
	std::vector<std::string> ours = {session.Kestrine(), node.Path()};
	std::vector<std::string> theirs = {session.Reference(), std::to_string(rows),
		std::to_string(kWindowWidth), std::to_string(kWindowHeight)};
	// Warm the page cache and the font caches of both.
	for (int i = 0; i < 2; i++) {
		Child a, b;
		session.StartAndWait(ours, FrameRecorder::Rule::FirstImage, &a);
		a.Reap();
		session.StartAndWait(theirs, FrameRecorder::Rule::SyncAfterText, &b);
		b.Reap();
	}

	std::vector<double> oursTimes, theirsTimes, oursPeaks, theirsPeaks;
	int round = 0;
	for (auto _ : state) {
		double times[2] = {-1, -1};
		long peaks[2] = {0, 0};
		for (int side = 0; side < 2; side++) {
			int which = (side + round) % 2;
			Child child;
			times[which] = which == 0
				? session.StartAndWait(ours, FrameRecorder::Rule::FirstImage, &child)
				: session.StartAndWait(theirs, FrameRecorder::Rule::SyncAfterText, &child);
			child.Reap();
			peaks[which] = child.peakKilobytes;
		}
		round++;
		if (times[0] < 0 || times[1] < 0) {
			state.SkipWithError("a program did not draw its first frame");
			return;
		}
		state.SetIterationTime(times[0]);
		oursTimes.push_back(times[0]);
		theirsTimes.push_back(times[1]);
		oursPeaks.push_back(static_cast<double>(peaks[0]));
		theirsPeaks.push_back(static_cast<double>(peaks[1]));
	}
	double a = Median(oursTimes), b = Median(theirsTimes);
	double pa = Median(oursPeaks), pb = Median(theirsPeaks);
	state.counters["kestrine_ms"] = a * 1000;
	state.counters["xft_reference_ms"] = b * 1000;
	state.counters["time_ratio"] = b > 0 ? a / b : 0;
	state.counters["kestrine_peak_kb"] = pa;
	state.counters["xft_reference_peak_kb"] = pb;
	state.counters["memory_ratio"] = pb > 0 ? pa / pb : 0;
}


// The program on PATH, or empty.
std::string
OnPath(const std::string& name)
{
	const char* path = std::getenv("PATH");
	std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
	for (size_t from = 0; from <= dirs.size();) {
		size_t to = dirs.find(':', from);
		if (to == std::string::npos)
			to = dirs.size();
		std::string candidate = dirs.substr(from, to - from) + "/" + name;
		if (to > from && access(candidate.c_str(), X_OK) == 0)
			return candidate;
		from = to + 1;
	}
	return std::string();
}


// The instructions of the program on a node of rows attributes from its
// exec to its first frame, or -1. Callgrind writes its counts so far when
// the program enters XShmPutImage (or XPutImage without shared memory),
// the call that puts that frame, and starts counting anew: the first part
// is exactly the way to the first frame, whatever follows. The process is
// then ended by a signal, and its teardown is never counted.
double
InstructionsToFirstFrame(Session& session, const std::string& valgrind, int rows)
{
	NodeFile node(rows);
	if (!node.IsValid())
		return -1;
	std::string out = session.runtime + "/callgrind-" + std::to_string(rows) + ".out";
	std::vector<std::string> argv = {valgrind, "--tool=callgrind",
		"--callgrind-out-file=" + out, "--dump-before=XShmPutImage",
		"--dump-before=XPutImage", session.Kestrine(), node.Path()};
	Child child;
	double started = session.StartAndWait(argv, FrameRecorder::Rule::FirstImage, &child,
		180000ms);
	child.Reap();
	double total = -1;
	std::ifstream file(out + ".1");
	std::string line;
	while (started >= 0 && std::getline(file, line)) {
		if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
			total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
	}
	// The later parts go with the session's runtime directory.
	std::remove((out + ".1").c_str());
	return total;
}


void
BM_InstructionsPerAttribute(benchmark::State& state)
{
	const std::string valgrind = OnPath("valgrind");
	if (valgrind.empty()) {
		state.SkipWithError("valgrind is not installed");
		return;
	}
	Session session;
	std::string why;
	if (!session.Start(&why)) {
		state.SkipWithError(why.c_str());
		return;
	}
	const int few = 10;
	// Warm the font caches: a first start may build them.
	{
		NodeFile node(few);
		Child child;
		session.StartAndWait({session.Kestrine(), node.Path()},
			FrameRecorder::Rule::FirstImage, &child);
		child.Reap();
	}
	double small = -1, large = -1;
	for (auto _ : state) {
		small = InstructionsToFirstFrame(session, valgrind, few);
		large = InstructionsToFirstFrame(session, valgrind, kMostAttributes);
		if (small <= 0 || large <= 0) {
			state.SkipWithError("callgrind gave no count up to the first frame");
			return;
		}
	}
	state.counters["instructions_10"] = small;
	state.counters["instructions_2978"] = large;
	state.counters["instructions_per_attribute"] = (large - small) / (kMostAttributes - few);
}


// CPU of the program and of the X server over steps wheel steps, one every
// 10 ms, with the pointer at (x, y); waits until both are idle again.
struct Cpu {
	double program = 0;
	double server = 0;
	double Total() const { return program + server; }
};


Cpu
ScrollCpu(Session& session, pid_t pid, int x, int y, int steps)
{
	session.Pointer(x, y);
	std::this_thread::sleep_for(300ms);	// let the start-up settle
	auto total = [&] { return CpuSeconds(pid) + CpuSeconds(session.xvfbPid); };
	double programBefore = CpuSeconds(pid);
	double serverBefore = CpuSeconds(session.xvfbPid);
	auto start = Clock::now();
	for (int i = 0; i < steps; i++) {
		std::this_thread::sleep_until(start + i * 10ms);
		session.Button(5);
	}
	// Idle again: no CPU for 100 ms in a row (bounded).
	double last = total();
	auto deadline = Clock::now() + 5s;
	while (Clock::now() < deadline) {
		std::this_thread::sleep_for(100ms);
		double now = total();
		if (now - last < 0.0005)
			break;
		last = now;
	}
	return Cpu{CpuSeconds(pid) - programBefore, CpuSeconds(session.xvfbPid) - serverBefore};
}


void
BM_WheelScroll(benchmark::State& state)
{
	const int steps = 150;
	Session session;
	std::string why;
	if (!session.Start(&why)) {
		state.SkipWithError(why.c_str());
		return;
	}
	if (session.xvfbPid <= 0) {
		state.SkipWithError("the X server's process was not found");
		return;
	}
	NodeFile node(kMostAttributes);
	if (!node.IsValid()) {
		state.SkipWithError("could not make the node on /dev/shm");
		return;
	}
	std::vector<std::string> ours = {session.Kestrine(), node.Path()};
	std::vector<std::string> theirs = {session.Reference(), std::to_string(kMostAttributes),
		std::to_string(kWindowWidth), std::to_string(kWindowHeight), "--scroll"};
	std::vector<double> oursCpu, theirsCpu, oursServer, theirsServer;
	int round = 0;
	for (auto _ : state) {
		Cpu cpu[2];
		bool drawn[2] = {false, false};
		for (int side = 0; side < 2; side++) {
			int which = (side + round) % 2;
			Child child;
			double started = which == 0
				? session.StartAndWait(ours, FrameRecorder::Rule::FirstImage, &child)
				: session.StartAndWait(theirs, FrameRecorder::Rule::SyncAfterText, &child);
			drawn[which] = started >= 0;
			if (started >= 0) {
				// The middle of the list; the reference sits at the origin.
				cpu[which] = which == 0
					? ScrollCpu(session, child.pid, kWindowLeft + kWindowWidth / 2,
						kWindowTop + kWindowHeight / 2 + 10, steps)
					: ScrollCpu(session, child.pid, kWindowWidth / 2, kWindowHeight / 2, steps);
			}
			child.Reap();
		}
		round++;
		if (!drawn[0] || !drawn[1]) {
			state.SkipWithError("a program did not draw its first frame");
			return;
		}
		state.SetIterationTime(cpu[0].Total());
		oursCpu.push_back(cpu[0].Total());
		theirsCpu.push_back(cpu[1].Total());
		oursServer.push_back(cpu[0].server);
		theirsServer.push_back(cpu[1].server);
	}
	double a = Median(oursCpu), b = Median(theirsCpu);
	state.counters["kestrine_us_per_step"] = a / steps * 1e6;
	state.counters["xft_reference_us_per_step"] = b / steps * 1e6;
	state.counters["cpu_ratio"] = b > 0 ? a / b : 0;
	// The X server's share of each, for reading the figure.
	state.counters["kestrine_server_us_per_step"] = Median(oursServer) / steps * 1e6;
	state.counters["xft_reference_server_us_per_step"] = Median(theirsServer) / steps * 1e6;
}


void
BM_Paste(benchmark::State& state)
{
	const int count = 1000;
	Session session;
	std::string why;
	if (!session.Start(&why)) {
		state.SkipWithError(why.c_str());
		return;
	}
	NodeFile source(count);
	NodeFile target(0);
	NodeFile floor(0);
	if (!source.IsValid() || !target.IsValid() || !floor.IsValid()) {
		state.SkipWithError("could not make the nodes on /dev/shm");
		return;
	}
	std::vector<std::string> names;
	std::vector<std::string> values;
	for (int i = 0; i < count; i++) {
		names.push_back(AttributeName(i));
		values.push_back(AttributeValue(i));
	}
	Atom clipboard = XInternAtom(session.display, "CLIPBOARD", False);

	std::vector<double> oursTimes, theirsTimes;
	int round = 0;
	for (auto _ : state) {
		double times[2] = {-1, -1};
		for (int side = 0; side < 2; side++) {
			int which = (side + round) % 2;
			if (which == 1) {
				floor.RemoveAll();
				auto start = Clock::now();
				for (int i = 0; i < count; i++) {
					setxattr(floor.Path().c_str(), names[i].c_str(), values[i].data(),
						values[i].size(), 0);
				}
				times[1] = Seconds(start, Clock::now());
				continue;
			}
			target.RemoveAll();
			Child child;
			std::vector<std::string> argv = {session.Kestrine(), source.Path(), target.Path()};
			if (session.StartAndWait(argv, FrameRecorder::Rule::FirstImage, &child) < 0) {
				child.Reap();
				break;
			}
			Window from = session.WaitForWindow("Attributes of " + source.Path(), 10000ms);
			Window to = session.WaitForWindow("Attributes of " + target.Path(), 10000ms);
			if (from == 0 || to == 0) {
				child.Reap();
				break;
			}
			// Select every row of the source (a click on the first, then
			// Shift+End) and copy them.
			int x = 0, y = 0;
			Window unused;
			XTranslateCoordinates(session.display, from, DefaultRootWindow(session.display), 0,
				0, &x, &y, &unused);
			XRaiseWindow(session.display, from);
			XSetInputFocus(session.display, from, RevertToParent, CurrentTime);
			session.Pointer(x + 60, y + 30);
			session.Button(1);
			session.Key(XK_End, XK_Shift_L);
			session.Key(XK_c, XK_Control_L);
			auto deadline = Clock::now() + 10s;
			while (XGetSelectionOwner(session.display, clipboard) == None
				&& Clock::now() < deadline)
				std::this_thread::sleep_for(1ms);
			XRaiseWindow(session.display, to);
			XSetInputFocus(session.display, to, RevertToParent, CurrentTime);
			XSync(session.display, False);
			std::this_thread::sleep_for(200ms);	// the focus change reaches the program

			auto start = Clock::now();
			session.Key(XK_v, XK_Control_L);
			deadline = start + 20s;
			while (target.Count() < count && Clock::now() < deadline)
				std::this_thread::sleep_for(100us);
			if (target.Count() == count)
				times[0] = Seconds(start, Clock::now());
			child.Reap();
		}
		round++;
		if (times[0] < 0 || times[1] < 0) {
			state.SkipWithError("the paste did not write every attribute");
			return;
		}
		state.SetIterationTime(times[0]);
		oursTimes.push_back(times[0]);
		theirsTimes.push_back(times[1]);
	}
	double a = Median(oursTimes), b = Median(theirsTimes);
	state.counters["kestrine_ms"] = a * 1000;
	state.counters["setxattr_ms"] = b * 1000;
	state.counters["time_ratio"] = b > 0 ? a / b : 0;
}

}	// namespace

BENCHMARK(BM_FirstFrame)->Arg(10)->Arg(1000)->Arg(kMostAttributes)->UseManualTime()
	->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstructionsPerAttribute)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelScroll)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
