#pragma once

// Where the instances of one single-launch application meet: a Unix stream
// socket named after the signature and the display, in a directory that
// only this user may enter: $XDG_RUNTIME_DIR/kestrine, or /tmp/kestrine-<uid>
// when there is no (absolute) runtime directory.
//
// Contract: an object belongs to one thread (the one constructing the
// application). The listening descriptor it hands out is polled by a
// LaunchSocketListener, which must be destroyed first.
//
// Claim() decides which start runs, under a lock file beside the socket, so
// that starts racing each other end with exactly one listener:
// - B_OK: nobody listened; this object now does (ListeningFd()).
//   A socket left behind by an instance that died is replaced.
// - B_ALREADY_RUNNING: a live instance listens; Forward() talks to it.
// - any other status: no single launch (directory refused, no lock ...).
// The destructor removes the socket it bound, unless another instance has
// replaced it meanwhile.

#include <string>

#include <FileDescriptor.h>
#include <SupportDefs.h>

namespace BPrivate {

class LaunchSocket {
public:
	LaunchSocket() = default;
	~LaunchSocket();
	LaunchSocket(const LaunchSocket&) = delete;
	LaunchSocket& operator=(const LaunchSocket&) = delete;

	// display: the DISPLAY value; null or empty means "headless".
	status_t Claim(const char* signature, const char* display);

	// After Claim gave B_OK; -1 otherwise.
	int ListeningFd() const { return fListening.Get(); }

	// After Claim gave B_ALREADY_RUNNING: sends the bytes, ends the
	// stream and waits until deadline (system_time) for the instance's
	// answer. B_OK when it took the request; B_CANCELED when it refused it
	// or hung up without an answer (it is quitting, or it was not a
	// request); B_TIMED_OUT when it did not answer in time (this object
	// then hangs up, which withdraws the request); B_NO_INIT without a
	// connection, or the failure of the write.
	status_t Forward(const void* data, size_t size, bigtime_t deadline);

	// How long a start may take to hand its request over, and how long the
	// instance reads one connection: KESTRINE_LAUNCH_TIMEOUT_MS (a positive
	// number of milliseconds), five seconds without it.
	static bigtime_t Timeout();

	// The private directory's path, from the environment.
	static std::string DirectoryPath();
	// The socket's file name in that directory: readable, bounded in
	// length, and different for every signature (case-insensitive, as MIME
	// types are) and display server (see DisplayKey).
	static std::string SocketName(const char* signature, const char* display);
	// One name for every way of naming one X server: the screen number is
	// dropped (":0.1" is ":0"), so is the display number's padding; this
	// machine's server is named alike through its Unix socket and through
	// TCP on the loopback (":0", "unix:0", "unix/:0", "localhost:0",
	// "tcp/localhost:0", "127.0.0.1:0", "[::1]:0"), since both reach the
	// same server. Other host names are kept as given (lower case): whether
	// they name this machine is not for a start to guess. Null or empty is
	// "headless".
	static std::string DisplayKey(const char* display);
	// Opens path as the private directory, creating it (mode 0700) when it
	// is missing. B_NOT_ALLOWED when it is a link, belongs to another user
	// or lets group or others in; B_NOT_A_DIRECTORY when it is something
	// else; otherwise the failure of the system call.
	static status_t OpenPrivateDirectory(const std::string& path,
		FileDescriptor* directory);

private:
	// A path to name in the directory that fits a socket address whatever
	// the directory's length: through /proc/self/fd.
	std::string _PathInDirectory(const std::string& name) const;
	status_t _Lock(const std::string& name, FileDescriptor* lock) const;
	status_t _ClaimLocked(const std::string& name);
	void _RemoveSocket();

	FileDescriptor fDirectory;
	FileDescriptor fListening;
	FileDescriptor fConnection;
	std::string fName;
	// The inode of the socket this object bound, to know it again.
	ino_t fSocketInode = 0;
};

}	// namespace BPrivate
