/*
 * Interns the clipboard's atoms in one round trip and maps the offer's target names to atoms and
 * back. Intern has to succeed before either lookup, since both use the fields it fills. STRING is
 * predefined by X11, so it uses XA_STRING and has no field.
 */
#include "X11ClipboardAtoms.h"

#include <cstddef>

#include <X11/Xatom.h>

#include "../ClipboardOffer.h"

namespace kserver {

bool
X11ClipboardAtoms::Intern(Display* display, const char* selectionName)
{
	const char* names[] = {selectionName, "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
		"INCR", "ATOM_PAIR", "NULL", "CLIPBOARD_MANAGER", "UTF8_STRING", "TEXT",
		"text/plain;charset=utf-8", ClipboardOffer::kAttributeTarget, "_KESTRINE_TIME",
		"_KESTRINE_SAVE", "_KESTRINE_CLIP_0", "_KESTRINE_CLIP_1", "_KESTRINE_CLIP_2",
		"_KESTRINE_CLIP_3"};
	constexpr size_t kCount = sizeof(names) / sizeof(names[0]);
	// XInternAtoms writes through this as if the struct were an Atom array, so names must follow
	// the field order. The assert compares sizes only: two swapped names would still compile.
	static_assert(kCount * sizeof(Atom) == sizeof(X11ClipboardAtoms));
	return XInternAtoms(display, const_cast<char**>(names), kCount, False,
		reinterpret_cast<Atom*>(this)) != 0;
}


Atom
X11ClipboardAtoms::Target(const std::string& name) const
{
	if (name == ClipboardOffer::kAttributeTarget)
		return attribute;
	if (name == "UTF8_STRING")
		return utf8String;
	if (name == "TEXT")
		return text;
	if (name == "text/plain;charset=utf-8")
		return plainUtf8;
	if (name == "STRING")
		return XA_STRING;
	return None;
}


std::string
X11ClipboardAtoms::TargetName(Atom atom) const
{
	if (atom == attribute)
		return ClipboardOffer::kAttributeTarget;
	if (atom == utf8String)
		return "UTF8_STRING";
	if (atom == text)
		return "TEXT";
	if (atom == plainUtf8)
		return "text/plain;charset=utf-8";
	if (atom == XA_STRING)
		return "STRING";
	return std::string();
}

}	// namespace kserver
