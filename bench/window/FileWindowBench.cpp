// What a file window costs, headless and in process, each beside a floor
// measured in the same run:
//
// - BM_LoadAndDraw: from asking for a node's attributes to every row
//   rendered and the list drawn (Refresh, which makes the records and the
//   rows with their texts, then one full draw of the list), beside the
//   syscall floor of the same node: a C loop of listxattr and getxattr by
//   path with buffers just large enough. Goal: "ratio" at most 2.
// - BM_Paste: pasting 1,000 attributes from the clipboard into an empty
//   node (reading the clipboard's items into records, writing each, adding
//   its row), beside a C loop of setxattr writing the same names and
//   values. Goal: "ratio" at most 1.5.
// - BM_PeakMemory: the peak resident size of a process with one window on
//   the largest node Linux allows (a 64 KiB name list of short names, each
//   value 64 KiB), beside what the design must hold (every attribute's
//   bytes twice, in the window's record and in its row's copy, plus each
//   row's cached texts) added to the peak of a process with one window on
//   an empty node. Each runs in a child process of its own, since a peak
//   is a process's whole life. Goal: "ratio" at most 1.5.
//
// Nodes live on /dev/shm (a tmpfs, where Linux allows 64 KiB name lists).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <Clipboard.h>
#include <DisplayServer.h>
#include <EntryRef.h>
#include <ListView.h>
#include <Message.h>
#include <TypeConstants.h>

#include <Attribute.h>
#include <AttributeItem.h>
#include <FileWindow.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTypedPrefix = "user.haiku.";
constexpr size_t kMostValue = 65536;	// XATTR_SIZE_MAX, type code included


double
Seconds(Clock::time_point from, Clock::time_point to)
{
	return std::chrono::duration<double>(to - from).count();
}


// A file on /dev/shm with typed attributes, removed at the end.
class Node {
public:
	Node()
	{
		char pattern[] = "/dev/shm/kestrine-window-bench-XXXXXX";
		int fd = mkstemp(pattern);
		if (fd < 0)
			return;
		close(fd);
		fPath = pattern;
		if (get_ref_for_path(fPath.c_str(), &fRef) != B_OK)
			fPath.clear();
	}
	~Node()
	{
		if (!fPath.empty())
			unlink(fPath.c_str());
	}
	Node(const Node&) = delete;
	Node& operator=(const Node&) = delete;

	bool IsValid() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	entry_ref Ref() const { return fRef; }

	// value: the type code followed by the data.
	bool Set(const std::string& xattrName, const std::string& value) const
	{
		return setxattr(fPath.c_str(), xattrName.c_str(), value.data(), value.size(), 0) == 0;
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
	entry_ref fRef;
};


std::string
Value(uint32 type, const std::string& data)
{
	return std::string(reinterpret_cast<const char*>(&type), sizeof(type)) + data;
}


// The i-th attribute of an everyday node: small values of the common
// types, in turn.
std::pair<std::string, std::string>
EverydayAttribute(int i)
{
	char name[32];
	snprintf(name, sizeof(name), "%sattr%05d", kTypedPrefix, i);
	std::string data;
	uint32 type = B_RAW_TYPE;
	switch (i % 5) {
		case 0:
			type = B_INT32_TYPE;
			data = std::string(reinterpret_cast<const char*>(&i), sizeof(i));
			break;
		case 1:
			type = B_STRING_TYPE;
			data = "value number " + std::to_string(i);
			data += '\0';
			break;
		case 2:
			type = B_BOOL_TYPE;
			data = std::string(1, static_cast<char>(i & 1));
			break;
		case 3:
			type = B_RECT_TYPE;
			data = std::string(16, '\0');
			break;
		default:
			data = std::string(12, static_cast<char>(i));
			break;
	}
	return {name, Value(type, data)};
}


// The floor: every name, then every value, by path.
size_t
ReadByPath(const char* path, std::vector<char>& names, std::vector<char>& value)
{
	size_t total = 0;
	ssize_t size = listxattr(path, names.data(), names.size());
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1)
		total += static_cast<size_t>(getxattr(path, &names[i], value.data(), value.size()));
	return total;
}


FileWindow*
ShowWindow(const Node& node)
{
	entry_ref ref = node.Ref();
	auto* window = new FileWindow(BRect(30, 30, 430, 230), &ref);
	window->Show();
	window->Sync();
	return window;
}


void
QuitWindow(FileWindow* window)
{
	if (window->Lock())
		window->Quit();
}


void
BM_LoadAndDraw(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	Node node;
	size_t namesSize = 0;
	size_t largestValue = 0;
	for (int i = 0; node.IsValid() && i < count; i++) {
		auto [name, value] = EverydayAttribute(i);
		if (!node.Set(name, value)) {
			state.SkipWithError("cannot set the attributes on /dev/shm");
			return;
		}
		namesSize += name.size() + 1;
		largestValue = std::max(largestValue, value.size());
	}
	if (!node.IsValid()) {
		state.SkipWithError("cannot make the node on /dev/shm");
		return;
	}
	std::vector<char> names(namesSize);
	std::vector<char> value(largestValue);
	FileWindow* window = ShowWindow(node);

	double windowSeconds = 0;
	double floorSeconds = 0;
	for (auto _ : state) {
		auto start = Clock::now();
		benchmark::DoNotOptimize(ReadByPath(node.Path().c_str(), names, value));
		auto afterFloor = Clock::now();
		window->Lock();
		window->Refresh();
		window->listView->Invalidate();
		window->UpdateIfNeeded();
		window->Unlock();
		auto end = Clock::now();

		floorSeconds += Seconds(start, afterFloor);
		windowSeconds += Seconds(afterFloor, end);
		state.SetIterationTime(Seconds(afterFloor, end));
	}
	window->Lock();
	if (window->rowCount != count)
		state.SkipWithError("the window did not list every attribute");
	window->Unlock();
	QuitWindow(window);

	state.counters["ratio"] = windowSeconds / floorSeconds;
	state.counters["ns_per_attr"] = benchmark::Counter(windowSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
	state.counters["floor_ns_per_attr"] = benchmark::Counter(floorSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
}


void
BM_Paste(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	Node target;
	Node reference;
	if (!target.IsValid() || !reference.IsValid()) {
		state.SkipWithError("cannot make the nodes on /dev/shm");
		return;
	}
	std::vector<std::pair<std::string, std::string>> attributes;
	if (!be_clipboard->Lock()) {
		state.SkipWithError("cannot lock the clipboard");
		return;
	}
	be_clipboard->Clear();
	for (int i = 0; i < count; i++) {
		auto [name, value] = EverydayAttribute(i);
		uint32 type;
		memcpy(&type, value.data(), sizeof(type));
		std::string data = value.substr(sizeof(type));
		Attribute record(BString(name.c_str() + strlen(kTypedPrefix)), type,
			static_cast<uint32>(data.size()), reinterpret_cast<const uint8*>(data.data()),
			ReadNoError);
		be_clipboard->Data()->AddMessage(AttributeClipboardType, record.GetMessage().get());
		attributes.emplace_back(std::move(name), std::move(value));
	}
	be_clipboard->Commit();
	be_clipboard->Unlock();
	FileWindow* window = ShowWindow(target);

	double windowSeconds = 0;
	double floorSeconds = 0;
	for (auto _ : state) {
		target.RemoveAll();
		reference.RemoveAll();
		window->Lock();
		window->Refresh();
		window->Unlock();

		auto start = Clock::now();
		for (const auto& [name, value] : attributes)
			setxattr(reference.Path().c_str(), name.c_str(), value.data(), value.size(), 0);
		auto afterFloor = Clock::now();
		window->Lock();
		window->PasteNodeAttribs();
		window->Unlock();
		auto end = Clock::now();

		floorSeconds += Seconds(start, afterFloor);
		windowSeconds += Seconds(afterFloor, end);
		state.SetIterationTime(Seconds(afterFloor, end));
	}
	window->Lock();
	if (window->rowCount != count)
		state.SkipWithError("the paste did not add every attribute");
	window->Unlock();
	QuitWindow(window);

	state.counters["ratio"] = windowSeconds / floorSeconds;
	state.counters["ns_per_attr"] = benchmark::Counter(windowSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
	state.counters["floor_ns_per_attr"] = benchmark::Counter(floorSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
}


// --- Peak memory, measured in child processes ------------------------------

// Short distinct names: as many as one 64 KiB listing holds.
std::vector<std::string>
LargestNodeNames()
{
	static const char digits[]
		= "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
	const size_t base = sizeof(digits) - 1;
	std::vector<std::string> names;
	size_t listed = 0;
	for (size_t i = 0;; i++) {
		std::string leaf;
		size_t n = i;
		do {
			leaf += digits[n % base];
			n /= base;
		} while (n > 0);
		std::string name = kTypedPrefix + leaf;
		if (listed + name.size() + 1 > 65536)
			break;
		listed += name.size() + 1;
		names.push_back(name);
	}
	return names;
}


// Child: one window on the node, drawn; prints its peak resident size and
// what the design holds for it.
int
MemoryChild(bool largest)
{
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
	Node node;
	if (!node.IsValid())
		return 1;
	if (largest) {
		// Strings of the largest size a value allows, so that every row
		// also caches a text as long as its data.
		std::string data(kMostValue - sizeof(uint32) - 1, 'k');
		data += '\0';
		const std::string value = Value(B_STRING_TYPE, data);
		for (const std::string& name : LargestNodeNames()) {
			if (!node.Set(name, value))
				return 1;
		}
	}

	FileWindow* window = ShowWindow(node);
	window->Lock();
	window->listView->Invalidate();
	window->UpdateIfNeeded();
	uint64 design = 0;
	int32 rows = window->rowCount;
	for (int32 i = 0; i < window->listView->CountItems(); i++) {
		auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(i));
		if (row == nullptr)
			continue;
		design += 2 * static_cast<uint64>(row->Record()->size);
		design += static_cast<uint64>(row->TypeText().Length() + row->DataText().Length());
	}
	window->Unlock();

	struct rusage usage = {};
	getrusage(RUSAGE_SELF, &usage);
	printf("%ld %llu %d\n", usage.ru_maxrss, static_cast<unsigned long long>(design),
		static_cast<int>(rows));
	fflush(stdout);
	QuitWindow(window);
	return 0;
}


struct ChildReport {
	double peakBytes = 0;
	double designBytes = 0;
	int rows = 0;
};


bool
RunMemoryChild(const char* mode, ChildReport* report)
{
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	char self[] = "/proc/self/exe";
	char flag[] = "--memory-child";
	std::string modeText = mode;
	char* argv[] = {self, flag, modeText.data(), nullptr};
	pid_t child = 0;
	int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeFds[1]);
	if (spawned != 0) {
		close(pipeFds[0]);
		return false;
	}
	std::string output;
	char buffer[256];
	ssize_t got;
	while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
		output.append(buffer, static_cast<size_t>(got));
	close(pipeFds[0]);
	int status = 0;
	waitpid(child, &status, 0);
	long peakKib = 0;
	unsigned long long design = 0;
	int rows = 0;
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
		|| sscanf(output.c_str(), "%ld %llu %d", &peakKib, &design, &rows) != 3)
		return false;
	report->peakBytes = static_cast<double>(peakKib) * 1024;
	report->designBytes = static_cast<double>(design);
	report->rows = rows;
	return true;
}


void
BM_PeakMemory(benchmark::State& state)
{
	ChildReport empty;
	ChildReport largest;
	for (auto _ : state) {
		if (!RunMemoryChild("empty", &empty) || !RunMemoryChild("largest", &largest)) {
			state.SkipWithError("a measuring child failed");
			return;
		}
	}
	constexpr double kMiB = 1024.0 * 1024.0;
	state.counters["rows"] = largest.rows;
	state.counters["peak_MiB"] = largest.peakBytes / kMiB;
	state.counters["empty_MiB"] = empty.peakBytes / kMiB;
	state.counters["design_MiB"] = largest.designBytes / kMiB;
	state.counters["ratio"] = largest.peakBytes / (empty.peakBytes + largest.designBytes);
}

}	// namespace


BENCHMARK(BM_LoadAndDraw)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paste)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);


int
main(int argc, char** argv)
{
	if (argc == 3 && strcmp(argv[1], "--memory-child") == 0)
		return MemoryChild(strcmp(argv[2], "largest") == 0);

	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
