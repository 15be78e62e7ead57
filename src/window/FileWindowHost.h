#pragma once

// What a file window asks of the application object it belongs to, beyond
// the messages it sends be_app. The application implements it; a window
// finds it behind be_app, and does without when be_app is no host.
//
// Contract: called in the application thread only (a file window's
// constructor runs there).
class FileWindowHost {
public:
	// The last clipboard probe found attribute data: Paste starts enabled.
	virtual bool ClipboardHasAttributes() const = 0;

protected:
	~FileWindowHost() = default;
};
