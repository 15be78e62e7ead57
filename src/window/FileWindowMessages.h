#pragma once

// The commands of a node window's menus and the selection message of its
// list. MsgOpenPanel and MsgShowWindowsList go to the application; the
// others come back to the window. B_QUIT_REQUESTED ("Close " and "Close
// all") and B_ABOUT_REQUESTED ("About...") are the platform's codes.

#include <SupportDefs.h>

enum : uint32 {
	// Node menu.
	MsgOpenPanel = 'OPOF',
	MsgRefreshList = 'RFSL',

	// Edit menu.
	MsgEditCut = 'ECUT',
	MsgEditCopy = 'ECPY',
	MsgEditPaste = 'EPST',
	MsgEditDelete = 'ERMV',
	MsgSelectAll = 'SLAL',
	MsgSelectNone = 'SLNO',
	MsgInvertSelection = 'SLIN',
	MsgNewAttribute = 'ANEW',
	MsgEditAttribute = 'AEDT',

	// View style > Data.
	MsgEndianLittle = 'DX86',
	MsgEndianBig = 'DPPC',
	MsgDataViewDefault = 'VDEF',
	MsgDataViewHex = 'VHEX',
	MsgDataViewString = 'VSTR',
	MsgDataViewCString = 'VCST',

	// View style > Type.
	MsgTypeViewDefault = 'VTDF',
	MsgTypeViewHex = 'VTHX',
	MsgTypeViewString = 'VTST',

	// Windows menu.
	MsgShowWindowsList = 'WINL',

	// The list view's selection and invocation messages.
	MsgSelectionChanged = 'SLCH',
	MsgInvokeRows = 'IVKR',

	// Inspectors: a view chosen ("mode" int32), Copy, brought forward, and
	// one gone (to its file window, with its "id" int64).
	MsgInspectorMode = 'ISMD',
	MsgInspectorCopy = 'ISCP',
	MsgInspectorActivate = 'ISAC',
	MsgInspectorClosed = 'ISCL',
	// An inspector's record changed ("record": the attribute message,
	// "status": int32 AttributeError).
	MsgInspectorUpdate = 'ISUP',

	// The attribute editor wrote an attribute: "record" (the attribute
	// message), and for an edited one "old" (its name before) and
	// "kept_old" (bool: renamed, but the old name could not be removed).
	MsgAttributeSaved = 'ASAV',
};

// The editor's Edit of an inspector's attribute carries the inspector's
// "id" (int64); the menu's has none.

// The clipboard field that holds one attribute message per copied
// attribute; the application probes the same field.
inline constexpr const char* AttributeClipboardType = "application/x-kestrine-attribute";
