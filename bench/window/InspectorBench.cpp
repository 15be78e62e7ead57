// Opening an inspector, headless and in process, from building the window
// to its first frame with the display server: on a 64 KiB raw value (the
// largest an xattr takes beside its type code) beside one on a 16-byte
// value, interleaved in the same run. The view draws only the lines it
// shows, so the value's size should not show. Goal: "ratio" at most 1.2.
// "ratio" is the median of the pairs' ratios (each large opening beside
// the small one right after it), as the rows measured from outside take
// medians of pairs: on a shared machine a pair caught by another process's
// burst moves a sum far more than a median; "sum_ratio" is the ratio of
// the sums, for comparison.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <DisplayServer.h>
#include <Messenger.h>
#include <TypeConstants.h>

#include <Attribute.h>
#include <InspectorWindow.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32 kLargeValue = 65532;
constexpr uint32 kSmallValue = 16;


Attribute
RawRecord(uint32 size)
{
	std::string bytes(size, '\0');
	for (uint32 i = 0; i < size; i++)
		bytes[i] = static_cast<char>(i * 131 + (i >> 8));
	return Attribute(BString("value"), B_RAW_TYPE, size,
		reinterpret_cast<const uint8*>(bytes.data()), ReadNoError);
}


double
OpenUntilFirstFrame(const Attribute& record)
{
	auto start = Clock::now();
	auto* inspector = new InspectorWindow(BRect(40, 40, 559, 419), record, AttrNoError,
		"/dev/shm/node", BMessenger(), 1);
	inspector->Show();
	inspector->Sync();
	auto end = Clock::now();
	if (inspector->Lock())
		inspector->Quit();
	return std::chrono::duration<double>(end - start).count();
}


void
BM_InspectorOpen(benchmark::State& state)
{
	Attribute large = RawRecord(kLargeValue);
	Attribute small = RawRecord(kSmallValue);
	// The fonts and the server warm up outside the timing.
	OpenUntilFirstFrame(small);
	OpenUntilFirstFrame(large);

	double largeSeconds = 0;
	double smallSeconds = 0;
	std::vector<double> ratios;
	for (auto _ : state) {
		double largeTime = OpenUntilFirstFrame(large);
		double smallTime = OpenUntilFirstFrame(small);
		largeSeconds += largeTime;
		smallSeconds += smallTime;
		ratios.push_back(largeTime / smallTime);
		state.SetIterationTime(largeTime);
	}
	std::sort(ratios.begin(), ratios.end());
	size_t middle = ratios.size() / 2;
	state.counters["ratio"] = ratios.size() % 2 != 0 ? ratios[middle]
		: (ratios[middle - 1] + ratios[middle]) / 2;
	state.counters["sum_ratio"] = largeSeconds / smallSeconds;
	state.counters["large_us"] = benchmark::Counter(largeSeconds * 1e6,
		benchmark::Counter::kAvgIterations);
	state.counters["small_us"] = benchmark::Counter(smallSeconds * 1e6,
		benchmark::Counter::kAvgIterations);
}

}	// namespace


BENCHMARK(BM_InspectorOpen)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);


int
main(int argc, char** argv)
{
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
