// Unflatten on arbitrary bytes. Beyond not crashing, it checks what the
// format promises: a rejected input leaves the message empty with one of
// the two documented statuses; an accepted one flattens back to exactly the
// input, reads again the same, and every item can be looked up, nested
// messages included where the bytes are one.

#include <Message.h>

#include <cstring>
#include <vector>

namespace {

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}


void
Visit(const BMessage& message)
{
	char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		Check(count > 0);
		for (int32 index = 0; index < count; index++) {
			const void* data;
			ssize_t size;
			Check(message.FindData(name, type, index, &data, &size) == B_OK);
			Check(size >= 0 && (size == 0 || data != nullptr));

			// Typed lookups either succeed or refuse a misshapen item.
			status_t status = B_OK;
			switch (type) {
				case B_STRING_TYPE: {
					const char* string;
					status = message.FindString(name, index, &string);
					if (status == B_OK)
						Check(strlen(string) < size_t(size));
					break;
				}
				case B_REF_TYPE: {
					entry_ref ref;
					status = message.FindRef(name, index, &ref);
					break;
				}
				case B_INT32_TYPE: {
					int32 value;
					status = message.FindInt32(name, index, &value);
					break;
				}
				case B_DOUBLE_TYPE: {
					double value;
					status = message.FindDouble(name, index, &value);
					break;
				}
				case B_MESSAGE_TYPE: {
					// Message-typed bytes need not be a message; those that
					// are can be walked.
					BMessage nested;
					status = message.FindMessage(name, index, &nested);
					if (status == B_OK)
						Visit(nested);
					else if (status == B_NOT_A_MESSAGE)
						status = B_BAD_DATA;
					break;
				}
			}
			Check(status == B_OK || status == B_BAD_DATA);
		}
	}
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message(1);
	message.AddInt32("before", 1);
	status_t status = message.Unflatten(reinterpret_cast<const char*>(data),
		static_cast<ssize_t>(size));
	if (status != B_OK) {
		Check(status == B_BAD_DATA || status == B_NOT_A_MESSAGE);
		Check(message.IsEmpty() && message.what == 0);
		return 0;
	}

	std::vector<uint8> bytes;
	Check(message.Flatten(&bytes) == B_OK);
	Check(message.FlattenedSize() == static_cast<ssize_t>(size));
	Check(bytes.size() == size && memcmp(bytes.data(), data, size) == 0);

	BMessage again;
	Check(again.Unflatten(reinterpret_cast<const char*>(bytes.data()),
		static_cast<ssize_t>(bytes.size())) == B_OK);
	std::vector<uint8> second;
	Check(BMessage(again).Flatten(&second) == B_OK && second == bytes);

	Visit(message);
	return 0;
}
