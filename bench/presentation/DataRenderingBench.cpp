// Rendering an attribute's bytes in each data view, beside a plain loop that
// writes the same characters into a buffer allocated once. Both are timed in
// the same iteration; "ratio" is view time over reference time (goal: at
// most 2), and bytes_per_second should stay flat from 1 KiB to 64 KiB.

#include <AttributeItem.h>
#include <TypeConstants.h>

#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

// The seed is fixed, so a given size yields the same bytes on every run. Rolls 0 to 11 of 16 give
// a character from 0x20 to 0x7E; the other four give an arbitrary byte, which may again be
// printable.
std::vector<uint8>
Sample(size_t size)
{
	// Printable text with some control and high bytes: every escape kind.
	std::vector<uint8> bytes(size);
	std::mt19937 random(42);
	for (uint8& byte : bytes) {
		uint32 roll = random() % 16;
		byte = roll < 12 ? static_cast<uint8>(0x20 + random() % 0x5F)
			: static_cast<uint8>(random());
	}
	return bytes;
}


// Writes three characters per byte, a space after the last one included: 0xA7 becomes "A7 "
// through digits[10] and digits[7]. No NUL is added.
size_t
ReferenceHex(const uint8* data, size_t length, char* out)
{
	static const char digits[] = "0123456789ABCDEF";
	for (size_t i = 0; i < length; i++) {
		out[3 * i] = digits[data[i] >> 4];
		out[3 * i + 1] = digits[data[i] & 15];
		out[3 * i + 2] = ' ';
	}
	return 3 * length;
}


// Maps one byte to one character, so the length never changes; 0x7F passes through, and bytes from
// 0x80 up become dots.
size_t
ReferenceString(const uint8* data, size_t length, char* out)
{
	for (size_t i = 0; i < length; i++)
		out[i] = data[i] >= 0x20 && data[i] <= 0x7F ? static_cast<char>(data[i]) : '.';
	return length;
}


// A byte grows to at most four characters, which is why the caller's buffer holds 4 * size. Octal
// escapes have a fixed three digits: 0x1B gives 0, 3 and 3, written as \033.
size_t
ReferenceCString(const uint8* data, size_t length, char* out)
{
	char* start = out;
	for (size_t i = 0; i < length; i++) {
		uint8 byte = data[i];
		char named = 0;
		switch (byte) {
			case 0x07: named = 'a'; break;
			case 0x08: named = 'b'; break;
			case 0x09: named = 't'; break;
			case 0x0A: named = 'n'; break;
			case 0x0B: named = 'v'; break;
			case 0x0C: named = 'f'; break;
			case 0x0D: named = 'r'; break;
			case '"': named = '"'; break;
			case '\'': named = '\''; break;
			case '\\': named = '\\'; break;
		}
		// Zero means that no case matched. This test must come before the printable range, which
		// also holds both quotes and the backslash and would write them unescaped.
		if (named != 0) {
			*out++ = '\\';
			*out++ = named;
		} else if (byte == '%') {
			*out++ = '%';
			*out++ = '%';
		} else if (byte >= 0x20 && byte <= 0x7F) {
			*out++ = static_cast<char>(byte);
		} else {
			*out++ = '\\';
			*out++ = static_cast<char>('0' + (byte >> 6));
			*out++ = static_cast<char>('0' + ((byte >> 3) & 7));
			*out++ = static_cast<char>('0' + (byte & 7));
		}
	}
	return static_cast<size_t>(out - start);
}


using Reference = size_t (*)(const uint8*, size_t, char*);

void
RenderBeside(benchmark::State& state, uint32 type, DataView view, Reference reference,
	size_t referenceBytes)
{
	size_t size = static_cast<size_t>(state.range(0));
	std::vector<uint8> bytes = Sample(size);
	Attribute record("bench", type, static_cast<uint32>(size), bytes.data(), ReadNoError);
	std::vector<char> buffer(4 * size);

	double viewSeconds = 0;
	double referenceSeconds = 0;
	for (auto _ : state) {
		Clock::time_point start = Clock::now();
		AttributeError status = AttrNoError;
		// Building the string is timed, but it is destroyed at the end of the iteration, after
		// both timed spans.
		BString text = AttributeItem::GetDataString(record, view, status);
		benchmark::DoNotOptimize(text.String());
		Clock::time_point middle = Clock::now();
		// referenceBytes is only tested for zero: 0 gives the reference the whole value, anything
		// else drops one byte, so 1,024 bytes become 1,023.
		size_t written = reference(bytes.data(), referenceBytes == 0 ? size : size - 1,
			buffer.data());
		benchmark::DoNotOptimize(buffer.data());
		// Makes the compiler treat the buffer's contents as observed, so it can't drop the
		// reference's writes.
		benchmark::ClobberMemory();
		Clock::time_point end = Clock::now();

		// Runs outside both timed spans and compares lengths, not characters.
		if (static_cast<size_t>(text.Length()) != written) {
			state.SkipWithError("the view and its reference wrote different lengths");
			break;
		}
		double seconds = std::chrono::duration<double>(middle - start).count();
		viewSeconds += seconds;
		referenceSeconds += std::chrono::duration<double>(end - middle).count();
		state.SetIterationTime(seconds);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
	if (referenceSeconds > 0) {
		state.counters["ratio"] = viewSeconds / referenceSeconds;
		state.counters["reference_bytes_per_second"] = benchmark::Counter(
			static_cast<double>(state.iterations() * size) / referenceSeconds);
	}
}


void
BM_DefaultViewOfString(benchmark::State& state)
{
	// The typed view of a string shows all bytes but the last.
	RenderBeside(state, B_STRING_TYPE, DataViewDefault, ReferenceString, 1);
}


void
BM_DefaultViewOfRaw(benchmark::State& state)
{
	RenderBeside(state, B_RAW_TYPE, DataViewDefault, ReferenceHex, 0);
}


void
BM_HexView(benchmark::State& state)
{
	// The hex view covers the string's last byte too, unlike the default view, hence the 0.
	RenderBeside(state, B_STRING_TYPE, DataViewHex, ReferenceHex, 0);
}


void
BM_StringView(benchmark::State& state)
{
	RenderBeside(state, B_STRING_TYPE, DataViewString, ReferenceString, 0);
}


void
BM_CStringView(benchmark::State& state)
{
	RenderBeside(state, B_STRING_TYPE, DataViewCString, ReferenceCString, 0);
}

}	// namespace

// With manual time, the reported time and bytes_per_second count just the view's seconds handed to
// SetIterationTime.
BENCHMARK(BM_DefaultViewOfString)->Arg(1 << 10)->Arg(16 << 10)->Arg(64 << 10)->UseManualTime();
BENCHMARK(BM_DefaultViewOfRaw)->Arg(1 << 10)->Arg(16 << 10)->Arg(64 << 10)->UseManualTime();
BENCHMARK(BM_HexView)->Arg(1 << 10)->Arg(16 << 10)->Arg(64 << 10)->UseManualTime();
BENCHMARK(BM_StringView)->Arg(1 << 10)->Arg(16 << 10)->Arg(64 << 10)->UseManualTime();
BENCHMARK(BM_CStringView)->Arg(1 << 10)->Arg(16 << 10)->Arg(64 << 10)->UseManualTime();

BENCHMARK_MAIN();
