/*
 * Both ends of one request format: the sending side packs paths, an answer flag and a startup
 * identifier into a flattened message, and the receiving side turns those bytes into a message the
 * application can dispatch. The receiver checks type, path form and identifier itself, as Flatten
 * checks none of them. Nothing is kept between calls.
 */
#include <LaunchSocketRequest.h>

#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <EntryRef.h>
#include <Message.h>

namespace BPrivate {

namespace {

// It goes into X properties and messages to the launcher: a line of
// printable text, of the length launchers make.
bool
ValidStartupId(const char* id)
{
	// Looks one byte past the limit: 1024 bytes pass, while anything longer counts as 1025 and is
	// refused without being walked to its end.
	size_t length = strnlen(id, LaunchSocketRequest::kMaxStartupId + 1);
	if (length == 0 || length > LaunchSocketRequest::kMaxStartupId)
		return false;
	for (size_t i = 0; i < length; i++) {
		// Unsigned, so that bytes from 0x80 up, as in UTF-8, do not compare as negative and fail
		// the control character test.
		auto c = static_cast<unsigned char>(id[i]);
		if (c < 0x20 || c == 0x7f)
			return false;
	}
	return true;
}

}	// namespace

const char*
LaunchSocketRequest::StartupIdOfEnvironment()
{
	const char* id = getenv("DESKTOP_STARTUP_ID");
	if (id != nullptr && id[0] != '\0')
		return id;
	id = getenv("XDG_ACTIVATION_TOKEN");
	return id != nullptr && id[0] != '\0' ? id : nullptr;
}


status_t
LaunchSocketRequest::Flatten(const std::vector<std::string>& paths,
	std::vector<uint8>* bytes, bool awaitsAnswer, const char* startupId)
{
	BMessage request(kLaunchRequest);
	if (awaitsAnswer && request.AddBool("answer", true) != B_OK)
		return B_NO_MEMORY;
	if (startupId != nullptr && startupId[0] != '\0'
		&& request.AddString(kStartupIdField, startupId) != B_OK)
		return B_NO_MEMORY;
	for (const std::string& path : paths) {
		status_t status = request.AddString("path", path.c_str());
		if (status != B_OK)
			return status;
	}
	return request.Flatten(bytes);
}


std::unique_ptr<BMessage>
LaunchSocketRequest::MessageFor(const uint8* bytes, size_t size, bool* awaitsAnswer)
{
	// The bound keeps the cast to ssize_t from turning negative.
	if (bytes == nullptr || size > static_cast<size_t>(INT32_MAX))
		return nullptr;
	BMessage request;
	if (request.Unflatten(reinterpret_cast<const char*>(bytes),
			static_cast<ssize_t>(size)) != B_OK
		|| request.what != kLaunchRequest)
		return nullptr;
	type_code type = 0;
	int32 count = 0;
	if (request.GetInfo("path", &type, &count) == B_OK && type != B_STRING_TYPE)
		return nullptr;

	// Written only once the bytes have proved to be a request; after the null returns above the
	// caller's value is unchanged.
	if (awaitsAnswer != nullptr)
		*awaitsAnswer = request.GetBool("answer", false);

	auto refs = std::make_unique<BMessage>(B_REFS_RECEIVED);
	const char* path = nullptr;
	// A bad path is skipped alone: "/a", "b", "/c" give at most two refs, /a before /c.
	for (int32 i = 0; i < count; i++) {
		// A relative path would mean our working directory, not the sender's.
		if (request.FindString("path", i, &path) != B_OK || path[0] != '/')
			continue;
		entry_ref ref;
		if (get_ref_for_path(path, &ref) == B_OK)
			refs->AddRef("refs", &ref);
	}
	std::unique_ptr<BMessage> message = refs->IsEmpty()
		? std::make_unique<BMessage>(B_SILENT_RELAUNCH) : std::move(refs);
	const char* startupId = nullptr;
	if (request.FindString(kStartupIdField, &startupId) == B_OK && ValidStartupId(startupId))
		message->AddString(kStartupIdField, startupId);
	return message;
}

}	// namespace BPrivate
