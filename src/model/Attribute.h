#pragma once

// One typed attribute of a node, held in memory. A plain record: the other
// layers read its fields directly, and nothing outside this class changes a
// record once it is built.
//
// Invariant: data is null exactly when size is 0. The data bytes are owned by
// the record alone and never shared: up to kInlineSize bytes (unless the
// record adopted an array) in the record itself, else an array new[] of
// exactly size bytes. A record is never copied bytewise: data may point
// into it.

#include <memory>

#include <String.h>
#include <SupportDefs.h>

#include "AttribReadError.h"

class BMessage;

class Attribute {
public:
	// Reads one attribute clipboard message ("name", "type", "size", "data").
	// Throws Exception* ("name not found", "type not found", "size not
	// found", "data not found", checked in that order); the catcher deletes
	// it. A record made from a message has ReadNoError.
	explicit Attribute(const BMessage* message);
	// Copies size bytes at data; the caller keeps its buffer. A null data or
	// a size of 0 gives a record without data and with size 0.
	Attribute(BString name, uint32 type, uint32 size, const uint8* data,
		AttribReadError readStatus);
	// Takes data, new[] of exactly size bytes, instead of copying it (a
	// node's read goes straight into its record); a null data or a size of
	// 0 gives a record without data.
	Attribute(BString name, uint32 type, std::unique_ptr<uint8[]> data, uint32 size,
		AttribReadError readStatus);
	Attribute(const Attribute& other);
	~Attribute();

	Attribute& operator=(const Attribute& other);

	void Copy(const Attribute& other);
	void CopyData(const uint8* data, uint32 size);

	// The attribute clipboard message of this record; the caller owns it.
	// nullptr when the message cannot hold the record whole (a message
	// nested too deep in B_MESSAGE_TYPE data, no memory): such a record
	// cannot travel.
	std::unique_ptr<BMessage> GetMessage() const;

	bool HasData() const { return data != nullptr; }

	// Copies of data this small are held inside the record: most values
	// are, and a list holds two records of each.
	static constexpr uint32 kInlineSize = 32;

	BString name;
	uint32 type = 0;
	uint32 size = 0;
	uint8* data = nullptr;
	AttribReadError readStatus = ReadNoError;
	// The system's status of the read that failed (B_OK when none did, or
	// when the system gave none): the inspector says why, while the row's
	// status and texts stay those of readStatus. Never travels in a message.
	status_t readFailure = B_OK;

private:
	void _Release();

	alignas(8) uint8 fInline[kInlineSize];
};
