// Writes the seed corpus of fuzz_attribute_message into a directory: the
// attribute messages the program writes, and ones missing or mistyping each
// field in turn, each behind the mode byte of a flattened message.
//   attribute_corpus_writer fuzz/corpus/fuzz_attribute_message

#include <cstdio>
#include <string>
#include <vector>

#include <Attribute.h>
#include <Message.h>
#include <TypeConstants.h>

namespace {

using Bytes = std::vector<uint8>;

// The fuzz target tests only the low bit of the first byte, so the 0 put in front sends everything
// after it to Unflatten.
Bytes
Seed(const BMessage& message)
{
	Bytes bytes{0};	// even: the rest is a flattened message
	Bytes flat;
	message.Flatten(&flat);
	bytes.insert(bytes.end(), flat.begin(), flat.end());
	return bytes;
}


// Goes through Attribute itself, so the seed has the layout GetMessage produces. The return copies
// the message out before the temporary owner that GetMessage hands back is destroyed.
BMessage
Written(const char* name, type_code type, const void* data, uint32 size)
{
	Attribute record(name, type, size, static_cast<const uint8*>(data), ReadNoError);
	return *record.GetMessage();
}


// Builds by hand the messages that Written cannot give. A false flag, a negative size or null data
// leaves that field out, while size 0 is still added. size and dataSize are independent, so the
// two may disagree.
BMessage
Fields(bool name, bool type, int32 size, type_code dataType, const void* data,
	ssize_t dataSize)
{
	BMessage message(0u);
	if (name)
		message.AddString("name", "n");
	if (type)
		message.AddInt32("type", static_cast<int32>(B_INT32_TYPE));
	if (size >= 0)
		message.AddInt32("size", size);
	if (data != nullptr)
		message.AddData("data", dataType, data, dataSize, true, 1);
	return message;
}


// An existing file is overwritten, but the directory must already exist, as fopen does not create
// it.
bool
Write(const std::string& directory, const char* name, const Bytes& bytes)
{
	std::string path = directory + "/" + name;
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose comes first so that the file is closed even after a short write; its result counts
	// because buffered bytes may fail only then.
	return fclose(file) == 0 && ok;
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
		return 2;
	}
	const std::string directory = argv[1];

	const int32 number = 7;
	const uint8 eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	BMessage mistyped(0u);
	mistyped.AddInt32("name", 1);
	mistyped.AddString("type", "LONG");

	// Each name becomes a file name, so it must be unique. In "short-data" the field says 8 but 4
	// bytes follow, and in "long-data" it says 4 before 8 bytes: both should give a 4-byte record.
	struct Sample {
		const char* name;
		Bytes bytes;
	} samples[] = {
		{"int32", Seed(Written("count", B_INT32_TYPE, &number, 4))},
		{"string", Seed(Written("title", B_STRING_TYPE, "hello", 6))},
		{"empty", Seed(Written("", B_RAW_TYPE, nullptr, 0))},
		{"unknown-type", Seed(Written("odd", 'zzzz', eight, 8))},
		{"any-type", Seed(Written("any", B_ANY_TYPE, eight, 8))},
		{"foreign-message", Seed(Written("foreign", B_MESSAGE_TYPE, "HMF1 bytes", 10))},
		{"short-data", Seed(Fields(true, true, 8, B_INT32_TYPE, &number, 4))},
		{"long-data", Seed(Fields(true, true, 4, B_INT32_TYPE, eight, 8))},
		{"data-other-type", Seed(Fields(true, true, 4, B_RAW_TYPE, &number, 4))},
		{"size-0-with-data", Seed(Fields(true, true, 0, B_INT32_TYPE, &number, 4))},
		{"no-name", Seed(Fields(false, true, 4, B_INT32_TYPE, &number, 4))},
		{"no-type", Seed(Fields(true, false, 4, B_INT32_TYPE, &number, 4))},
		{"no-size", Seed(Fields(true, true, -1, B_INT32_TYPE, &number, 4))},
		{"no-data", Seed(Fields(true, true, 4, 0, nullptr, 0))},
		{"mistyped", Seed(mistyped)},
	};
	// The first failure ends the run with 1, leaving the seeds already written in place.
	for (const Sample& sample : samples) {
		if (!Write(directory, sample.name, sample.bytes)) {
			fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], directory.c_str(),
				sample.name);
			return 1;
		}
	}
	return 0;
}
