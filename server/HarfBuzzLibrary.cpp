/*
 * Binds the HarfBuzz functions that text shaping needs at run time and hands them out as one table
 * of pointers. Get() runs Load() once and remembers the outcome, so a failure is not retried.
 */
#include "HarfBuzzLibrary.h"

#include "SharedLibrary.h"

namespace kserver {

namespace {

bool
Load(HarfBuzzLibrary* library)
{
	SharedLibrary shared("libharfbuzz.so.0");
	// The chain stops at the first symbol that is missing, leaving the later pointers null; Get()
	// then withholds the whole table, so callers need not test single entries.
	bool bound = shared.IsOpen()
		&& shared.Bind("hb_buffer_create", &library->bufferCreate)
		&& shared.Bind("hb_buffer_destroy", &library->bufferDestroy)
		&& shared.Bind("hb_buffer_reset", &library->bufferReset)
		&& shared.Bind("hb_buffer_add_utf32", &library->bufferAddUtf32)
		&& shared.Bind("hb_buffer_set_direction", &library->bufferSetDirection)
		&& shared.Bind("hb_buffer_guess_segment_properties",
			&library->bufferGuessSegmentProperties)
		&& shared.Bind("hb_buffer_get_glyph_infos", &library->bufferGetGlyphInfos)
		&& shared.Bind("hb_buffer_get_glyph_positions", &library->bufferGetGlyphPositions)
		&& shared.Bind("hb_shape", &library->shape)
		&& shared.Bind("hb_font_destroy", &library->fontDestroy)
		&& shared.Bind("hb_ft_font_create_referenced", &library->ftFontCreateReferenced)
		&& shared.Bind("hb_ft_font_set_load_flags", &library->ftFontSetLoadFlags)
		&& shared.Bind("hb_ft_font_changed", &library->ftFontChanged)
		&& shared.Bind("hb_unicode_funcs_get_default", &library->unicodeFuncsGetDefault)
		&& shared.Bind("hb_unicode_general_category", &library->unicodeGeneralCategory);
	return shared.Keep(bound);
}

}	// namespace


const HarfBuzzLibrary*
HarfBuzzLibrary::Get()
{
	static HarfBuzzLibrary library;
	// Initialising a function's static is thread-safe: threads calling at the same time wait here
	// until the first has finished loading.
	static const bool loaded = Load(&library);
	return loaded ? &library : nullptr;
}

}	// namespace kserver
