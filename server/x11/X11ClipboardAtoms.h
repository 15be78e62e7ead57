#pragma once

// The atoms of one selection's clipboard (owner, reader and hand-over
// alike), and the offer's target names as atoms and back.

#include <string>

#include <X11/Xlib.h>

namespace kserver {

struct X11ClipboardAtoms {
	// selection: "CLIPBOARD" or "PRIMARY". False when the X server refused.
	bool Intern(Display* display, const char* selection);

	// The atom of one of ClipboardOffer's target names, or None.
	Atom Target(const std::string& name) const;
	// The name of a target atom, or "" for one no offer holds.
	std::string TargetName(Atom atom) const;

	Atom selection;
	Atom targets;
	Atom timestamp;
	Atom multiple;
	Atom saveTargets;
	Atom incr;
	Atom atomPair;
	Atom null;
	Atom clipboardManager;
	Atom utf8String;
	Atom text;
	Atom plainUtf8;
	Atom attribute;
	Atom timeProperty;
	Atom saveProperty;
	Atom fetchProperty[4];
};

}	// namespace kserver
