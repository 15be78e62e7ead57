#pragma once

// Helpers for the clipboard tests: a looper that counts the
// B_CLIPBOARD_CHANGED it gets (and drains, as every recording looper does), and data messages in the shape the program
// puts on the clipboard.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <ClipboardOffer.h>
#include <ClipboardTransport.h>

#include "MessageLog.h"

namespace clipboard_test {

inline constexpr const char* kAttributeField = kserver::ClipboardOffer::kAttributeTarget;

// Clipboard deadlines shortened while it lives, so that a test meets them
// rather than waits them out; the defaults come back after.
class ShortDeadlines {
public:
	explicit ShortDeadlines(bigtime_t step = 300000)
	{
		kserver::ClipboardDeadlines::Values values = fSaved;
		values.step = step;
		values.fetch = 5 * step;
		values.handOver = 5 * step;
		values.requestor = 5 * step;
		kserver::ClipboardDeadlines::Set(values);
	}
	~ShortDeadlines() { kserver::ClipboardDeadlines::Set(fSaved); }
	ShortDeadlines(const ShortDeadlines&) = delete;
	ShortDeadlines& operator=(const ShortDeadlines&) = delete;

	static bigtime_t Step() { return kserver::ClipboardDeadlines::Get().step; }
	static bigtime_t HandOver() { return kserver::ClipboardDeadlines::Get().handOver; }

private:
	kserver::ClipboardDeadlines::Values fSaved = kserver::ClipboardDeadlines::Get();
};

class ChangeWatcher : public kestrine_test::RecordingLooper {
public:
	ChangeWatcher() : RecordingLooper("clipboard watcher") { Run(); }

	// Waits (bounded) until at least count changes came.
	bool WaitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
	{
		return log.WaitFor(B_CLIPBOARD_CHANGED, static_cast<size_t>(count), limit);
	}

	int Changes() { return static_cast<int>(log.Count(B_CLIPBOARD_CHANGED)); }

	BMessenger Messenger() { return BMessenger(this); }

	// Quits and deletes the looper.
	void Quit() override
	{
		if (!IsLocked())
			Lock();
		BLooper::Quit();
	}
};

// A data message holding one attribute message per name, as Copy makes it.
inline BMessage
AttributeData(const std::vector<std::string>& names)
{
	BMessage data;
	for (const std::string& name : names) {
		BMessage attribute;
		attribute.AddString("name", name.c_str());
		attribute.AddInt32("type", 'LONG');
		attribute.AddInt32("size", 4);
		int32 value = static_cast<int32>(name.size());
		attribute.AddData("data", 'LONG', &value, sizeof(value));
		data.AddMessage(kAttributeField, &attribute);
	}
	return data;
}

// What clipboard_exit_tool commits: AttributeData, where a name that
// starts with "big" carries 600 KiB of raw data instead (more than one
// property holds: an INCR transfer).
inline BMessage
ExitToolData(const std::vector<std::string>& names)
{
	BMessage data;
	for (const std::string& name : names) {
		if (name.rfind("big", 0) != 0) {
			BMessage one = AttributeData({name});
			BMessage attribute;
			one.FindMessage(kAttributeField, 0, &attribute);
			data.AddMessage(kAttributeField, &attribute);
			continue;
		}
		std::string value(600 * 1024, '\0');
		for (size_t i = 0; i < value.size(); i++)
			value[i] = static_cast<char>(i * 7 + name.size());
		BMessage attribute;
		attribute.AddString("name", name.c_str());
		attribute.AddInt32("type", 'RAWT');
		attribute.AddInt32("size", static_cast<int32>(value.size()));
		attribute.AddData("data", 'RAWT', value.data(), static_cast<ssize_t>(value.size()));
		data.AddMessage(kAttributeField, &attribute);
	}
	data.AddData("text/plain", 'MIME', "copied, then quit", 17);
	return data;
}

inline std::string
Flattened(const BMessage& message)
{
	std::vector<uint8> bytes;
	message.Flatten(&bytes);
	return std::string(bytes.begin(), bytes.end());
}

// The names of the attribute messages in data, in order.
inline std::vector<std::string>
AttributeNames(const BMessage* data)
{
	std::vector<std::string> names;
	BMessage attribute;
	for (int32 i = 0; data != nullptr && data->FindMessage(kAttributeField, i, &attribute) == B_OK;
		i++)
		names.push_back(attribute.GetString("name", "?"));
	return names;
}

inline std::string
TextField(const BMessage* data)
{
	const void* bytes = nullptr;
	ssize_t size = 0;
	if (data == nullptr
		|| data->FindData(kserver::ClipboardOffer::kTextField, B_MIME_TYPE, &bytes, &size) != B_OK)
		return "(none)";
	return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

}	// namespace clipboard_test
