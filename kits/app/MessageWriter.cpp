/*
 * Turns a message into the flat bytes that MessageReader::Read parses. One template, _Write,
 * produces the layout, and a sink decides whether the bytes go to memory the caller provides or to
 * the end of a vector. The header carries the total size, so FlattenedSize runs before the fields
 * are written and must count exactly what _Write emits.
 */
#include "MessageWriter.h"

#include <cstring>

#include "MessageField.h"
#include "MessageFormat.h"

using namespace BPrivate::MessageFormat;

namespace BPrivate {

namespace {

// Does no bounds check: out must have room for FlattenedSize bytes.
struct PointerSink {
	uint8* out;

	void Put(const void* bytes, size_t size)
	{
		// An empty vector may give a null data pointer, which memcpy must not receive even for 0
		// bytes.
		if (size > 0)
			memcpy(out, bytes, size);
		out += size;
	}
};

struct VectorSink {
	std::vector<uint8>* bytes;

	void Put(const void* data, size_t size)
	{
		const uint8* start = static_cast<const uint8*>(data);
		bytes->insert(bytes->end(), start, start + size);
	}
};

template <typename Sink>
void
PutUInt32(Sink& sink, uint32 value)
{
	uint8 bytes[4];
	WriteLittle<uint32>(bytes, value);
	sink.Put(bytes, sizeof(bytes));
}

}	// namespace


// Two 4-byte items named "count" take 4 + 1 + 1 + 5 + 4 = 15 bytes, 4 for the shared item size and
// 8 of data, 27 in all. Variable-size items pay 4 bytes each for their own size instead.
size_t
MessageWriter::FlattenedSize(const BMessage& message)
{
	size_t size = kHeaderSize;
	for (const auto& field : message.fFields) {
		size += 4 + 1 + 1 + field->name.size() + 4;
		if (field->fixedSize)
			size += 4;
		else
			size += 4 * field->offsets.size();
		size += field->DataSize();
	}
	return size;
}


void
MessageWriter::Write(const BMessage& message, uint8* out)
{
	PointerSink sink{out};
	_Write(message, sink);
}


void
MessageWriter::Append(const BMessage& message, std::vector<uint8>* bytes)
{
	VectorSink sink{bytes};
	_Write(message, sink);
}


template <typename Sink>
void
MessageWriter::_Write(const BMessage& message, Sink& sink)
{
	sink.Put(kMagic, sizeof(kMagic));
	uint8 version[4];
	WriteLittle<uint16>(version, kVersion);
	// The reserved half must be zero, or the reader rejects the message.
	WriteLittle<uint16>(version + 2, 0);
	sink.Put(version, sizeof(version));
	PutUInt32(sink, static_cast<uint32>(FlattenedSize(message)));
	PutUInt32(sink, message.what);
	PutUInt32(sink, static_cast<uint32>(message.fFields.size()));

	for (const auto& field : message.fFields) {
		PutUInt32(sink, field->type);
		// The name's length has a single byte, so names must not exceed 255 bytes.
		uint8 flagsAndLength[2] = {
			static_cast<uint8>(field->fixedSize ? kFixedSizeFlag : 0),
			static_cast<uint8>(field->name.size())
		};
		sink.Put(flagsAndLength, sizeof(flagsAndLength));
		sink.Put(field->name.data(), field->name.size());
		int32 count = field->CountItems();
		PutUInt32(sink, static_cast<uint32>(count));
		// Items of equal size store that size once, followed by all their data in one run.
		if (field->fixedSize) {
			PutUInt32(sink, static_cast<uint32>(field->itemSize));
			sink.Put(field->data.data(), field->DataSize());
			continue;
		}
		for (int32 i = 0; i < count; i++) {
			size_t size;
			const uint8* item = field->ItemAt(i, &size);
			PutUInt32(sink, static_cast<uint32>(size));
			sink.Put(item, size);
		}
	}
}

}	// namespace BPrivate
