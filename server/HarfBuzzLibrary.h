#pragma once

// HarfBuzz, loaded when text first needs it (anything but plain ASCII in
// a face the ASCII shaper takes) rather than with the display server: a
// window of ASCII text never maps it, nor GLib and the rest it pulls in.
// Never unloaded. Any thread.

#include <hb-ft.h>
#include <hb.h>

namespace kserver {

struct HarfBuzzLibrary {
	decltype(&hb_buffer_create) bufferCreate = nullptr;
	decltype(&hb_buffer_destroy) bufferDestroy = nullptr;
	decltype(&hb_buffer_reset) bufferReset = nullptr;
	decltype(&hb_buffer_add_utf32) bufferAddUtf32 = nullptr;
	decltype(&hb_buffer_set_direction) bufferSetDirection = nullptr;
	decltype(&hb_buffer_guess_segment_properties) bufferGuessSegmentProperties = nullptr;
	decltype(&hb_buffer_get_glyph_infos) bufferGetGlyphInfos = nullptr;
	decltype(&hb_buffer_get_glyph_positions) bufferGetGlyphPositions = nullptr;
	decltype(&hb_shape) shape = nullptr;
	decltype(&hb_font_destroy) fontDestroy = nullptr;
	decltype(&hb_ft_font_create_referenced) ftFontCreateReferenced = nullptr;
	decltype(&hb_ft_font_set_load_flags) ftFontSetLoadFlags = nullptr;
	decltype(&hb_ft_font_changed) ftFontChanged = nullptr;
	decltype(&hb_unicode_funcs_get_default) unicodeFuncsGetDefault = nullptr;
	decltype(&hb_unicode_general_category) unicodeGeneralCategory = nullptr;

	// The library with every entry point, loaded at the first call; nullptr
	// when it cannot be loaded (text is then laid out unshaped).
	static const HarfBuzzLibrary* Get();
};

}	// namespace kserver
