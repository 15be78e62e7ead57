#pragma once

// Sees, from outside, when a client's first frame is drawn: it records the
// requests of the clients that connect after it (the RECORD extension), as
// the X server handles them, and stops at the first that completes a frame.
//
// - FirstImage: the client's first PutImage or ShmPutImage (a client that
//   draws its frames itself and puts each as one image).
// - SyncAfterText: the first round trip (GetInputFocus, what XSync sends)
//   after the client's first glyph request (RENDER CompositeGlyphs): an
//   Xft client that draws its rows and then waits for the server.
//
// The recording runs on a thread of its own on a second connection; every
// other connection the caller uses must be open before this one is made,
// or its requests count too.

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FrameRecorder {
public:
	using Clock = std::chrono::steady_clock;
	enum class Rule { FirstImage, SyncAfterText };

	explicit FrameRecorder(const std::string& display);
	~FrameRecorder();
	FrameRecorder(const FrameRecorder&) = delete;
	FrameRecorder& operator=(const FrameRecorder&) = delete;

	bool IsOpen() const { return fContext != 0; }
	// Watches the next client that sends a request.
	void Arm(Rule rule);
	// When the armed client's frame was handled; false after limit.
	bool WaitForFrame(std::chrono::milliseconds limit, Clock::time_point* when);

private:
	static void _Intercepted(XPointer closure, XRecordInterceptData* data);
	void _See(const XRecordInterceptData& data);

	Display* fControl = nullptr;
	Display* fData = nullptr;
	XRecordContext fContext = 0;
	int fShmOpcode = -1;
	int fRenderOpcode = -1;
	std::thread fThread;

	std::mutex fLock;
	std::condition_variable fSeen;
	bool fArmed = false;
	Rule fRule = Rule::FirstImage;
	XID fClient = 0;
	bool fSawText = false;
	bool fDone = false;
	Clock::time_point fWhen;
};
