/*
 * Times a client's first frame by having the X server report requests to a second connection, on
 * which a thread blocks while recording lasts. The first connection sets up and ends the recording
 * and makes round trips while a caller waits. Arm must come before the client starts, then
 * WaitForFrame; the callback judges each request and hands over the time through state guarded by
 * fLock.
 */
#include "FrameRecorder.h"

#include <X11/Xproto.h>

namespace {

constexpr int kShmPutImage = 3;
constexpr int kRenderCompositeGlyphs8 = 23;
constexpr int kRenderCompositeGlyphs32 = 25;

}	// namespace


FrameRecorder::FrameRecorder(const std::string& display)
	:
	fControl(XOpenDisplay(display.c_str())),
	fData(XOpenDisplay(display.c_str()))
{
	int major = 0;
	int minor = 0;
	if (fControl == nullptr || fData == nullptr
		|| !XRecordQueryVersion(fControl, &major, &minor))
		return;
	int event = 0;
	int error = 0;
	XQueryExtension(fControl, "MIT-SHM", &fShmOpcode, &event, &error);
	XQueryExtension(fControl, "RENDER", &fRenderOpcode, &event, &error);

	XRecordRange* ranges[4] = {};
	for (XRecordRange*& range : ranges)
		range = XRecordAllocRange();
	ranges[0]->core_requests = {X_GetInputFocus, X_GetInputFocus};
	ranges[1]->core_requests = {X_PutImage, X_PutImage};
	int count = 2;
	// Filled ranges stay packed at the front, since count says how many are read: without MIT-SHM,
	// RENDER takes ranges[2] and count ends at 3.
	if (fShmOpcode > 0) {
		ranges[count]->ext_requests.ext_major = {static_cast<unsigned char>(fShmOpcode),
			static_cast<unsigned char>(fShmOpcode)};
		ranges[count]->ext_requests.ext_minor = {kShmPutImage, kShmPutImage};
		count++;
	}
	if (fRenderOpcode > 0) {
		ranges[count]->ext_requests.ext_major = {static_cast<unsigned char>(fRenderOpcode),
			static_cast<unsigned char>(fRenderOpcode)};
		ranges[count]->ext_requests.ext_minor = {kRenderCompositeGlyphs8,
			kRenderCompositeGlyphs32};
		count++;
	}
	XRecordClientSpec clients = XRecordFutureClients;
	fContext = XRecordCreateContext(fControl, 0, &clients, 1, ranges, count);
	for (XRecordRange* range : ranges)
		XFree(range);
	if (fContext == 0)
		return;
	// Requests on two connections have no fixed order, so the server must know the context before
	// the thread enables it through fData.
	XSync(fControl, False);
	fThread = std::thread([this] {
		XRecordEnableContext(fData, fContext, _Intercepted, reinterpret_cast<XPointer>(this));
	});
}


FrameRecorder::~FrameRecorder()
{
	if (fContext != 0) {
		// Disabling makes the thread's blocking call return; joining first would hang, and fData
		// must stay open until the thread has left it.
		XRecordDisableContext(fControl, fContext);
		XSync(fControl, False);
		if (fThread.joinable())
			fThread.join();
		XRecordFreeContext(fControl, fContext);
	}
	if (fData != nullptr)
		XCloseDisplay(fData);
	if (fControl != nullptr)
		XCloseDisplay(fControl);
}


void
FrameRecorder::Arm(Rule rule)
{
	std::lock_guard<std::mutex> lock(fLock);
	fArmed = true;
	fRule = rule;
	fClient = 0;
	fSawText = false;
	fDone = false;
}


bool
FrameRecorder::WaitForFrame(std::chrono::milliseconds limit, Clock::time_point* when)
{
	// The server sends what it recorded when it next flushes output to a
	// client, which an idle program does not cause: a round trip every
	// millisecond makes it (both sides of a comparison pay the same).
	auto deadline = Clock::now() + limit;
	std::unique_lock<std::mutex> lock(fLock);
	while (!fDone) {
		if (Clock::now() >= deadline)
			return false;
		// _See takes the same lock on the recording thread, so holding it through the round trip
		// would delay noting the frame.
		lock.unlock();
		XSync(fControl, False);
		lock.lock();
		fSeen.wait_for(lock, std::chrono::milliseconds(1), [this] { return fDone; });
	}
	*when = fWhen;
	fArmed = false;
	return true;
}


void
FrameRecorder::_Intercepted(XPointer closure, XRecordInterceptData* data)
{
	reinterpret_cast<FrameRecorder*>(closure)->_See(*data);
	XRecordFreeData(data);
}


void
FrameRecorder::_See(const XRecordInterceptData& data)
{
	if (data.category != XRecordFromClient || data.data == nullptr || data.data_len == 0)
		return;
	Clock::time_point now = Clock::now();
	int major = data.data[0];
	int minor = data.data[1];
	std::lock_guard<std::mutex> lock(fLock);
	if (!fArmed || fDone)
		return;
	// The first recorded request after Arm fixes the client.
	if (fClient == 0)
		fClient = data.id_base;
	if (data.id_base != fClient)
		return;
	// Under SyncAfterText, the sequence focus, glyphs, glyphs, focus completes a frame at the
	// fourth request: the first comes before fSawText is set.
	bool frame = false;
	if (fRule == Rule::FirstImage)
		frame = major == X_PutImage || (major == fShmOpcode && minor == kShmPutImage);
	else if (major == fRenderOpcode)
		fSawText = true;
	else
		frame = fSawText && major == X_GetInputFocus;
	if (frame) {
		fDone = true;
		fWhen = now;
		fSeen.notify_all();
	}
}
