// A clipboard-sized message (N nested attribute messages of 64 KiB each)
// flattened, unflattened and read item by item, beside a plain copy of the
// same bytes into a newly allocated buffer (the output is new memory either
// way, and at this size its page faults are much of the cost), in the same
// iteration. "ratio" is message time over copy time.

#include <Message.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* kField = "application/x-kestrine-attribute";


BMessage
ClipboardLike(int32 count, size_t itemSize)
{
	std::vector<uint8> data(itemSize);
	for (size_t i = 0; i < itemSize; i++)
		data[i] = static_cast<uint8>(i * 7);
	BMessage container;
	for (int32 i = 0; i < count; i++) {
		BMessage attribute;
		attribute.AddString("name", "user.bench");
		attribute.AddInt32("type", B_RAW_TYPE);
		attribute.AddInt32("size", static_cast<int32>(itemSize));
		attribute.AddData("data", B_RAW_TYPE, data.data(), static_cast<ssize_t>(itemSize));
		container.AddMessage(kField, &attribute);
	}
	return container;
}


void
Report(benchmark::State& state, double seconds, double referenceSeconds, size_t bytes)
{
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
	if (referenceSeconds > 0)
		state.counters["ratio"] = seconds / referenceSeconds;
}


void
BM_Flatten(benchmark::State& state)
{
	BMessage message = ClipboardLike(static_cast<int32>(state.range(0)), 64 << 10);
	size_t size = static_cast<size_t>(message.FlattenedSize());
	std::vector<uint8> source(size, 1);
	double seconds = 0, referenceSeconds = 0;
	for (auto _ : state) {
		auto start = Clock::now();
		std::vector<uint8> bytes;
		if (message.Flatten(&bytes) != B_OK) {
			state.SkipWithError("Flatten failed");
			break;
		}
		benchmark::DoNotOptimize(bytes.data());
		auto middle = Clock::now();
		std::unique_ptr<uint8[]> copy(new uint8[size]);
		memcpy(copy.get(), source.data(), size);
		benchmark::DoNotOptimize(copy.get());
		benchmark::ClobberMemory();
		auto end = Clock::now();
		double s = std::chrono::duration<double>(middle - start).count();
		seconds += s;
		referenceSeconds += std::chrono::duration<double>(end - middle).count();
		state.SetIterationTime(s);
	}
	Report(state, seconds, referenceSeconds, size);
}


void
BM_UnflattenAndRead(benchmark::State& state)
{
	int32 count = static_cast<int32>(state.range(0));
	BMessage message = ClipboardLike(count, 64 << 10);
	std::vector<uint8> bytes;
	message.Flatten(&bytes);
	double seconds = 0, referenceSeconds = 0;
	for (auto _ : state) {
		auto start = Clock::now();
		BMessage read;
		if (read.Unflatten(reinterpret_cast<const char*>(bytes.data()),
				static_cast<ssize_t>(bytes.size())) != B_OK) {
			state.SkipWithError("Unflatten failed");
			break;
		}
		BMessage item;
		for (int32 i = 0; read.FindMessage(kField, i, &item) == B_OK; i++) {
			const void* data;
			ssize_t length;
			item.FindData("data", B_RAW_TYPE, 0, &data, &length);
			benchmark::DoNotOptimize(data);
		}
		auto middle = Clock::now();
		// The floor: the container's bytes copied into new memory, and each
		// item's bytes copied once more, as reading the container and then
		// each item must.
		std::unique_ptr<uint8[]> copy(new uint8[bytes.size()]);
		memcpy(copy.get(), bytes.data(), bytes.size());
		std::unique_ptr<uint8[]> itemCopy(new uint8[bytes.size() / count + 1]);
		for (int32 i = 0; i < count; i++)
			memcpy(itemCopy.get(), copy.get() + i * (bytes.size() / count), bytes.size() / count);
		benchmark::DoNotOptimize(itemCopy.get());
		benchmark::ClobberMemory();
		auto end = Clock::now();
		double s = std::chrono::duration<double>(middle - start).count();
		seconds += s;
		referenceSeconds += std::chrono::duration<double>(end - middle).count();
		state.SetIterationTime(s);
	}
	Report(state, seconds, referenceSeconds, bytes.size());
}

}	// namespace

BENCHMARK(BM_Flatten)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnflattenAndRead)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()
	->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
