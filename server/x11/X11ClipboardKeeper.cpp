/*
 * Passes the clipboard's contents to a new process and serves them there. In the running program,
 * Spawn encodes the offer into a memfd and starts the same executable with that file as descriptor
 * 3. In the new process, Run decodes it, claims the selection and loops over X events and
 * deadlines until nothing is left to serve. Encode and Decode must agree on the field order, and
 * Enable has to come before Spawn, which otherwise returns false.
 */
#include "X11ClipboardKeeper.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "X11Clipboard.h"
#include "../ClipboardKeeper.h"

extern char** environ;

namespace kserver {

namespace {

// Atomic because Spawn reads it on the display server's thread, whichever thread called Enable.
std::atomic<bool> sEnabled{false};

constexpr char kMagic[8] = {'K', 'C', 'L', 'I', 'P', 'K', '1', '\n'};
// More than any offer: the flattened message is capped well below.
constexpr uint64_t kMaxEncoded = 1ull << 31;


// Least significant byte first: 258 becomes 2, 1 and six zeros.
void
Append(ClipboardBytes& out, uint64_t value)
{
	for (int i = 0; i < 8; i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}


void
Append(ClipboardBytes& out, const ClipboardBytes& bytes)
{
	Append(out, bytes.size());
	out.insert(out.end(), bytes.begin(), bytes.end());
}


// A cursor over the encoding that keeps fOffset at or below the size, so the unsigned size minus
// offset cannot wrap. It holds a reference, so the bytes must outlive it.
class Reader {
public:
	explicit Reader(const ClipboardBytes& bytes) : fBytes(bytes) {}

	bool Number(uint64_t* value)
	{
		if (fBytes.size() - fOffset < 8)
			return false;
		*value = 0;
		for (int i = 0; i < 8; i++)
			*value |= static_cast<uint64_t>(fBytes[fOffset + i]) << (8 * i);
		fOffset += 8;
		return true;
	}

	bool Bytes(ClipboardBytes* bytes)
	{
		uint64_t size;
		// The length is compared with what remains instead of being added to fOffset, where a huge
		// value could overflow.
		if (!Number(&size) || size > fBytes.size() - fOffset)
			return false;
		bytes->assign(fBytes.begin() + static_cast<ptrdiff_t>(fOffset),
			fBytes.begin() + static_cast<ptrdiff_t>(fOffset + size));
		fOffset += size;
		return true;
	}

	bool Skip(size_t size)
	{
		if (fBytes.size() - fOffset < size)
			return false;
		fOffset += size;
		return true;
	}

	bool AtEnd() const { return fOffset == fBytes.size(); }

private:
	const ClipboardBytes& fBytes;
	size_t fOffset = 0;
};


bool
ReadAll(int fd, ClipboardBytes* bytes)
{
	struct stat info;
	if (fstat(fd, &info) != 0 || info.st_size < 0
		|| static_cast<uint64_t>(info.st_size) > kMaxEncoded)
		return false;
	bytes->resize(static_cast<size_t>(info.st_size));
	size_t done = 0;
	while (done < bytes->size()) {
		// Spawn's writes left the file offset, which the inherited descriptor shares, at the end.
		// pread takes its own position and so starts at 0 regardless.
		ssize_t got = pread(fd, bytes->data() + done, bytes->size() - done,
			static_cast<off_t>(done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		done += static_cast<size_t>(got);
	}
	return true;
}


bool
WriteAll(int fd, const ClipboardBytes& bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
		if (put < 0 && errno == EINTR)
			continue;
		if (put <= 0)
			return false;
		done += static_cast<size_t>(put);
	}
	return true;
}


// Xlib's default handler would end the process on such an error.
int
IgnoreError(Display*, XErrorEvent*)
{
	// Requestors that went away are routine.
	return 0;
}


int
DisplayGone(Display*)
{
	// The display went away: nobody is left to serve.
	_exit(0);
}


class Changes : public ClipboardEvents {
public:
	void ClipboardChanged() override {}
};

}	// namespace


void
X11ClipboardKeeper::Enable()
{
	sEnabled = true;
}


bool
X11ClipboardKeeper::Enabled()
{
	return sEnabled;
}


// After the magic come 8-byte numbers, with each byte block preceded by its length. An offer with
// no attribute bytes and no text takes 72 bytes: 8 of magic, four deadlines (32), two flags (16)
// and two zero lengths (16).
ClipboardBytes
X11ClipboardKeeper::Encode(const ClipboardOffer& offer)
{
	ClipboardBytes out(kMagic, kMagic + sizeof(kMagic));
	ClipboardDeadlines::Values deadlines = ClipboardDeadlines::Get();
	for (bigtime_t value : {deadlines.step, deadlines.fetch, deadlines.handOver,
			deadlines.requestor})
		Append(out, static_cast<uint64_t>(value));
	Append(out, offer.HoldsAttributes() ? 1 : 0);
	Append(out, offer.AttributeData());
	ClipboardOffer::Conversion text;
	bool hasText = offer.HasText() && offer.Convert("UTF8_STRING", &text);
	Append(out, hasText ? 1 : 0);
	Append(out, hasText ? *text.bytes : ClipboardBytes());
	return out;
}


bool
X11ClipboardKeeper::Decode(const ClipboardBytes& bytes,
	std::shared_ptr<const ClipboardOffer>* offer)
{
	Reader reader(bytes);
	if (bytes.size() < sizeof(kMagic) || memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0
		|| !reader.Skip(sizeof(kMagic)))
		return false;
	uint64_t values[4];
	for (uint64_t& value : values) {
		if (!reader.Number(&value) || value > static_cast<uint64_t>(INT64_MAX))
			return false;
	}
	uint64_t holdsAttributes = 0;
	uint64_t hasText = 0;
	ClipboardBytes flattened;
	ClipboardBytes text;
	if (!reader.Number(&holdsAttributes) || !reader.Bytes(&flattened)
		|| !reader.Number(&hasText) || !reader.Bytes(&text) || !reader.AtEnd()
		|| holdsAttributes > 1 || hasText > 1)
		return false;
	// Set only once the whole encoding has passed, so a rejected one leaves the process's
	// deadlines as they were.
	ClipboardDeadlines::Set({static_cast<bigtime_t>(values[0]),
		static_cast<bigtime_t>(values[1]), static_cast<bigtime_t>(values[2]),
		static_cast<bigtime_t>(values[3])});
	// Stays without a value when there is no text, which keeps that apart from text of length
	// zero.
	std::optional<std::string> utf8;
	if (hasText)
		utf8.emplace(text.begin(), text.end());
	*offer = std::make_shared<const ClipboardOffer>(std::move(flattened), std::move(utf8),
		holdsAttributes == 1);
	return true;
}


bool
X11ClipboardKeeper::Spawn(const ClipboardOffer& offer)
{
	if (!Enabled())
		return false;
	int fd = memfd_create("kestrine-clipboard", MFD_CLOEXEC);
	if (fd < 0)
		return false;
	// dup2 onto itself would keep close-on-exec.
	if (fd == kContentsDescriptor) {
		int moved = fcntl(fd, F_DUPFD_CLOEXEC, kContentsDescriptor + 1);
		close(fd);
		fd = moved;
		if (fd < 0)
			return false;
	}
	// Everything is in the memfd before the spawn, so this process may exit without feeding the
	// new one.
	if (!WriteAll(fd, Encode(offer))) {
		close(fd);
		return false;
	}

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	posix_spawn_file_actions_init(&actions);
	posix_spawnattr_init(&attributes);
	// The child runs these actions in the order added. closefrom must follow dup2, because it also
	// closes the original fd when that is above 3.
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, fd, kContentsDescriptor);
	posix_spawn_file_actions_addclosefrom_np(&actions, kContentsDescriptor + 1);
	// Holds no directory of ours open.
	posix_spawn_file_actions_addchdir_np(&actions, "/");

	sigset_t none;
	sigemptyset(&none);
	sigset_t defaults;
	sigemptyset(&defaults);
	// Ignored signals stay ignored across an exec, so these are set back to their defaults.
	for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
		sigaddset(&defaults, signal);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes,
		POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	// The child resolves this path while it still is this program, so it finds the same
	// executable.
	char executable[] = "/proc/self/exe";
	// Named as the program is, for whoever lists processes.
	char name[PATH_MAX] = {};
	if (readlink(executable, name, sizeof(name) - 1) <= 0)
		strcpy(name, executable);
	std::string flag(kFlag);
	char* arguments[] = {name, flag.data(), nullptr};
	pid_t pid = -1;
	int status = posix_spawn(&pid, executable, &actions, &attributes, arguments, environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	close(fd);
	// Zero says that the process was started, not that it read the contents or got the selection.
	return status == 0;
}


int
X11ClipboardKeeper::Run()
{
	ClipboardBytes encoded;
	std::shared_ptr<const ClipboardOffer> offer;
	bool read = ReadAll(kContentsDescriptor, &encoded) && Decode(encoded, &offer);
	close(kContentsDescriptor);
	// Frees the encoded copy; the offer has its own bytes for the whole time of serving.
	encoded = ClipboardBytes();
	if (!read)
		return 1;

	XSetErrorHandler(IgnoreError);
	XSetIOErrorHandler(DisplayGone);
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 1;
	int status = 0;
	{
		// Outlives the clipboard that reports to it.
		Changes changes;
		X11Clipboard clipboard(display);
		if (clipboard.Open() != B_OK) {
			XCloseDisplay(display);
			return 1;
		}
		clipboard.SetEvents(&changes);
		// Who serves: so that others can tell this process by its window.
		long pid = static_cast<long>(getpid());
		XChangeProperty(display, clipboard.ClipboardWindow(),
			XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&pid), 1);
		clipboard.Claim(std::move(offer));
		XFlush(display);

		// Until another client owns the selection and the transfers that
		// started before are done.
		while (clipboard.Serving()) {
			while (XPending(display) > 0) {
				XEvent event;
				XNextEvent(display, &event);
				clipboard.HandleEvent(event);
			}
			XFlush(display);
			// HandleEvent may have ended the last duty; poll() could then wait with no deadline.
			if (!clipboard.Serving())
				break;
			// XFlush may read what has arrived into Xlib's queue, where poll()
			// on the socket no longer sees it: a requestor's next-chunk
			// request then waited for some unrelated event.
			if (XEventsQueued(display, QueuedAlready) > 0)
				continue;
			bigtime_t next = clipboard.NextDeadline();
			int timeout = -1;
			if (next != B_INFINITE_TIMEOUT) {
				bigtime_t wait = std::max<bigtime_t>(0, next - system_time());
				// bigtime_t is in microseconds, poll() in milliseconds. The added one rounds up so
				// that the wake is not early: 2500 gives 3, and a deadline already past gives 1.
				timeout = static_cast<int>(std::min<bigtime_t>(wait / 1000 + 1, INT_MAX));
			}
			pollfd descriptor = {ConnectionNumber(display), POLLIN, 0};
			int ready = poll(&descriptor, 1, timeout);
			if (ready < 0 && errno != EINTR) {
				status = 1;
				break;
			}
			// A hang-up with data still readable goes round again, so Xlib reads the rest first.
			if (ready > 0 && (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0
				&& (descriptor.revents & POLLIN) == 0)
				break;
			clipboard.CheckDeadlines(system_time());
		}
	}
	XCloseDisplay(display);
	return status;
}


void
EnableClipboardKeeper()
{
	X11ClipboardKeeper::Enable();
}


const char*
ClipboardKeeperFlag()
{
	return X11ClipboardKeeper::kFlag;
}


int
RunClipboardKeeper()
{
	return X11ClipboardKeeper::Run();
}

}	// namespace kserver
