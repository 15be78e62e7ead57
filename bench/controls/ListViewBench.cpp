// A list of 5,000 rows beside a list of 10, in windows laid out as the
// file window is (about eight rows visible):
// - instructions of one redraw and of one scroll by a row, counted by
//   callgrind (kestrine_list_ops); goal: instructions_ratio <= 1.1;
// - the same operations timed in this process, both lists in each
//   iteration; time_ratio is the 5,000-row time over the 10-row time;
// - selecting all 5,000 rows and deselecting them: the selection messages
//   that reach the target per change (goal: exactly 1).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <DisplayServer.h>
#include <ListView.h>
#include <Looper.h>
#include <Message.h>
#include <ScrollView.h>
#include <StringItem.h>
#include <Window.h>

namespace {

using Clock = std::chrono::steady_clock;

// Finds the directory of the running executable, so that kestrine_list_ops is started from beside
// it whatever the working directory is. Falls back to "." when the link cannot be read.
std::string
BenchDir()
{
	char path[4096];
	// readlink adds no terminator; one byte is held back for the one written below.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return ".";
	path[length] = '\0';
	std::string self(path);
	return self.substr(0, self.rfind('/'));
}


// The instructions callgrind collected for one operation, or -1.
double
Instructions(int rows, const char* operation)
{
	// Process id, row count and operation in the name keep the 10-row and 5,000-row runs, and
	// benchmarks running at once, out of each other's files.
	std::string out = "/tmp/kestrine-list-callgrind-" + std::to_string(getpid()) + "-"
		+ std::to_string(rows) + "-" + operation + ".out";
	// Counting starts switched off: the helper turns it on around the one operation, so building
	// 5,000 rows costs time but adds nothing to the total.
	std::string command = "valgrind --tool=callgrind --collect-atstart=no"
		" --instr-atstart=no --callgrind-out-file=" + out + " " + BenchDir()
		+ "/kestrine_list_ops " + std::to_string(rows) + " " + operation + " >/dev/null 2>&1";
	if (std::system(command.c_str()) != 0)
		return -1;
	std::ifstream file(out);
	std::string line;
	double total = -1;
	while (std::getline(file, line)) {
		// From "summary: 123456" the text after the colon gives 123456. If both lines occur, the
		// later one wins; if neither does, total stays -1.
		if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
			total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
	}
	std::remove(out.c_str());
	return total;
}


void
CountInstructions(benchmark::State& state, const char* operation)
{
	if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
		state.SkipWithError("valgrind is not installed");
		return;
	}
	double few = 0;
	double many = 0;
	for (auto _ : state) {
		few = Instructions(10, operation);
		many = Instructions(5000, operation);
		// A failed run gives -1; refusing zero as well keeps the division below defined.
		if (few <= 0 || many <= 0) {
			state.SkipWithError("callgrind gave no count");
			return;
		}
	}
	state.counters["instructions_10_rows"] = few;
	state.counters["instructions_5000_rows"] = many;
	state.counters["instructions_ratio"] = many / few;
}


void
BM_ListRedrawInstructions(benchmark::State& state)
{
	CountInstructions(state, "redraw");
}


void
BM_ListScrollInstructions(benchmark::State& state)
{
	CountInstructions(state, "scroll");
}


// A shown window with a list of rows, locked by the benchmark.
class ListWindow {
public:
	// Leaves the window locked by the calling thread, which keeps the window's own thread from
	// drawing between timed operations. Everything up to the destructor relies on that lock.
	explicit ListWindow(int rows)
	{
		fWindow = new BWindow(BRect(0, 0, 299, 149), "List", B_DOCUMENT_WINDOW, 0);
		BRect frame = fWindow->Bounds();
		frame.right -= B_V_SCROLL_BAR_WIDTH;
		frame.bottom -= B_H_SCROLL_BAR_HEIGHT;
		fList = new BListView(frame, "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
		fWindow->AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, true, true,
			B_NO_BORDER));
		for (int i = 0; i < rows; i++) {
			fItems.push_back(std::make_unique<BStringItem>(("row " + std::to_string(i)).c_str()));
			fList->AddItem(fItems.back().get());
		}
		fWindow->Show();
		fWindow->Sync();
		fWindow->Lock();
		// A rectangle's height is bottom minus top, one less than the pixels it covers: a frame
		// from 0 to 17 has height 17 but takes 18 rows of pixels.
		fStep = fList->ItemFrame(0).Height() + 1;
	}

	// Quit needs the lock taken in the constructor. The items are members, so they are freed only
	// after this body, when the window is done with them.
	~ListWindow() { fWindow->Quit(); }

	void Redraw()
	{
		fList->Invalidate();
		// Invalidate only marks the area; this call does the drawing, so the cost falls inside the
		// measured time.
		fWindow->UpdateIfNeeded();
	}

	// Down one row, or back up.
	void Scroll()
	{
		// Alternating the direction keeps the list within one row of its top, so any number of
		// iterations fits even the 10-row list.
		fList->ScrollBy(0, fDown ? fStep : -fStep);
		fDown = !fDown;
		fWindow->UpdateIfNeeded();
	}

	BListView* List() const { return fList; }

private:
	BWindow* fWindow;
	BListView* fList;
	std::vector<std::unique_ptr<BStringItem>> fItems;
	float fStep = 0;
	bool fDown = true;
};


// Runs the operation on both lists in each iteration, so drift in the machine's speed touches both
// sums alike. The time the library prints covers the pair; only time_ratio tells them apart.
template <typename Operation>
void
TimeBoth(benchmark::State& state, Operation operation)
{
	ListWindow few(10);
	ListWindow many(5000);
	// One untimed run each, to fill caches. For scrolling it also leaves both lists one row down,
	// so the first timed step goes up in both.
	operation(few);
	operation(many);
	Clock::duration fewTime{};
	Clock::duration manyTime{};
	for (auto _ : state) {
		auto start = Clock::now();
		operation(few);
		auto middle = Clock::now();
		operation(many);
		auto end = Clock::now();
		fewTime += middle - start;
		manyTime += end - middle;
	}
	state.counters["time_ratio"] = static_cast<double>(manyTime.count())
		/ static_cast<double>(fewTime.count());
}


void
BM_ListRedrawTime(benchmark::State& state)
{
	TimeBoth(state, [](ListWindow& window) { window.Redraw(); });
}


void
BM_ListScrollTime(benchmark::State& state)
{
	TimeBoth(state, [](ListWindow& window) { window.Scroll(); });
}


class CountingLooper : public BLooper {
public:
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'SLCH')
			selections++;
		else if (message->what == 'DONE')
			done = true;
	}

	// Atomic because the looper's thread writes these while the benchmark's thread reads them.
	std::atomic<int64> selections{0};
	std::atomic<bool> done{false};
};


void
BM_SelectAllMessages(benchmark::State& state)
{
	auto* target = new CountingLooper;
	target->Run();
	int64 changes = 0;
	{
		// The inner scope ends the window before 'DONE' is posted, so the selection messages are
		// queued ahead of it.
		ListWindow window(5000);
		window.List()->SetSelectionMessage(new BMessage('SLCH'));
		window.List()->SetTarget(target);
		for (auto _ : state) {
			window.List()->Select(0, 4999, false);
			window.List()->DeselectAll();
			// Selecting and deselecting are two changes: 100 iterations make 200, and 200 messages
			// received then report 1.
			changes += 2;
		}
	}
	// The looper takes messages in order, so once done is set the earlier selection messages have
	// been counted.
	target->PostMessage('DONE');
	while (!target->done)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	state.counters["messages_per_change"] = static_cast<double>(target->selections.load())
		/ static_cast<double>(changes);
	// Quit must be called locked and deletes the looper, so the counter is read before this.
	target->Lock();
	target->Quit();
}

}	// namespace


BENCHMARK(BM_ListRedrawInstructions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScrollInstructions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRedrawTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAllMessages)->Unit(benchmark::kMicrosecond);


int
main(int argc, char** argv)
{
	// Must come before any benchmark opens a window, hence a main of its own instead of
	// BENCHMARK_MAIN.
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
