#pragma once

// What a control or a list sends when invoked: a copy of the message it
// was given, or else of its invoker's own, with "when" and "source".

#include <Invoker.h>
#include <Message.h>
#include <SupportDefs.h>

namespace BPrivate {

// B_BAD_VALUE when there is no message to copy.
inline status_t
InvocationMessage(const BInvoker& invoker, const BMessage* message, const void* source,
	BMessage* copy)
{
	if (message == nullptr)
		message = invoker.Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	*copy = *message;
	copy->AddInt64("when", system_time());
	copy->AddPointer("source", source);
	return B_OK;
}

}	// namespace BPrivate
