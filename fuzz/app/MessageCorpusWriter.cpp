// Writes the seed corpus of fuzz_message_unflatten into a directory: a few
// messages of the shapes this program exchanges, and corrupted copies.
//   message_corpus_writer fuzz/corpus/fuzz_message_unflatten

#include <Message.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

Bytes
Flattened(const BMessage& message)
{
	Bytes bytes;
	message.Flatten(&bytes);
	return bytes;
}


BMessage
Attribute(const char* name, type_code type, const void* data, int32 size)
{
	BMessage message;
	message.AddString("name", name);
	message.AddInt32("type", static_cast<int32>(type));
	message.AddInt32("size", size);
	// A zero size leaves the "data" field out altogether, so such a record keeps its type only in
	// the "type" field.
	if (size > 0)
		message.AddData("data", type, data, size);
	return message;
}


BMessage
Clipboard()
{
	BMessage clip('CLIP');
	int32 number = 42;
	BMessage a = Attribute("count", B_INT32_TYPE, &number, 4);
	// The 6 counts the NUL that ends "hello"; the plain text below passes 5 and leaves it out.
	BMessage b = Attribute("title", B_STRING_TYPE, "hello", 6);
	BMessage c = Attribute("empty", B_RAW_TYPE, nullptr, 0);
	clip.AddMessage("application/x-kestrine-attribute", &a);
	clip.AddMessage("application/x-kestrine-attribute", &b);
	clip.AddMessage("application/x-kestrine-attribute", &c);
	clip.AddData("text/plain", B_MIME_TYPE, "hello", 5, false);
	return clip;
}


BMessage
EveryType()
{
	BMessage m('ALL!');
	// Two items under one name give a field with a count of 2. This field has to stay first with
	// its 6-letter name, since main patches its count at a fixed offset.
	m.AddString("string", "");
	m.AddString("string", "text");
	m.AddInt8("int8", -1);
	m.AddInt16("int16", 2);
	m.AddInt32("int32", 3);
	m.AddInt64("int64", 4);
	m.AddBool("bool", true);
	m.AddFloat("float", 1.5f);
	m.AddDouble("double", 2.5);
	m.AddPointer("pointer", nullptr);
	entry_ref ref(1, 2, "file");
	m.AddRef("refs", &ref);
	// An empty field name and a type code of no standard kind. The length is passed because the
	// data starts with a NUL.
	m.AddData("", 'UNKN', "\0\1\2", 3, false);
	return m;
}


// Recurses down to level 1, which gets no "inner": Nested(6) is six messages, one inside the
// other, with "level" running from 6 outside to 1 inside.
BMessage
Nested(int levels)
{
	BMessage m(static_cast<uint32>(levels));
	m.AddInt32("level", levels);
	if (levels > 1) {
		BMessage inner = Nested(levels - 1);
		m.AddMessage("inner", &inner);
	}
	return m;
}


bool
Write(const std::string& directory, const char* name, const Bytes& bytes)
{
	std::string path = directory + "/" + name;
	// The directory must already exist; a file of the same name is overwritten.
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose comes first so that the file is closed even after a short write. It also flushes what
	// is still buffered, so its failure counts as a failed write.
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
	std::string directory = argv[1];

	Bytes clipboard = Flattened(Clipboard());
	Bytes everyType = Flattened(EveryType());
	Bytes truncated(everyType.begin(), everyType.begin() + everyType.size() / 2);
	Bytes flipped = clipboard;
	// XOR with 0xFF inverts all eight bits, so the byte is sure to change.
	flipped[flipped.size() / 3] ^= 0xFF;
	Bytes badMagic = clipboard;
	badMagic[0] = 'X';
	// The offsets below add up to 32, so bytes 32 to 35 become 0xFF, which is -1 as a signed
	// 32-bit count.
	Bytes hugeCount = everyType;
	// The first field's item count, past its 6-byte name "string".
	for (size_t i = 0; i < 4; i++)
		hugeCount[20 + 4 + 1 + 1 + 6 + i] = 0xFF;

	int32 number = 7;
	struct Sample {
		const char* name;
		Bytes bytes;
	} samples[] = {
		{"empty", Flattened(BMessage())},
		{"attribute", Flattened(Attribute("count", B_INT32_TYPE, &number, 4))},
		{"clipboard", clipboard},
		{"every-type", everyType},
		{"nested-6", Flattened(Nested(6))},
		{"bad-truncated", truncated},
		{"bad-flipped", flipped},
		{"bad-magic", badMagic},
		{"bad-huge-count", hugeCount},
	};
	// The first failure ends the run with 1, and samples already written stay in place.
	for (const Sample& sample : samples) {
		if (!Write(directory, sample.name, sample.bytes)) {
			fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], directory.c_str(),
				sample.name);
			return 1;
		}
	}
	return 0;
}
