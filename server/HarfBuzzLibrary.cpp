#include "HarfBuzzLibrary.h"

#include <dlfcn.h>

namespace kserver {

namespace {

template<typename Function>
bool
Bind(void* handle, const char* name, Function* function)
{
	*function = reinterpret_cast<Function>(dlsym(handle, name));
	return *function != nullptr;
}


bool
Load(HarfBuzzLibrary* library)
{
	void* handle = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr)
		return false;
	bool bound = Bind(handle, "hb_buffer_create", &library->bufferCreate)
		&& Bind(handle, "hb_buffer_destroy", &library->bufferDestroy)
		&& Bind(handle, "hb_buffer_reset", &library->bufferReset)
		&& Bind(handle, "hb_buffer_add_utf32", &library->bufferAddUtf32)
		&& Bind(handle, "hb_buffer_set_direction", &library->bufferSetDirection)
		&& Bind(handle, "hb_buffer_guess_segment_properties",
			&library->bufferGuessSegmentProperties)
		&& Bind(handle, "hb_buffer_get_glyph_infos", &library->bufferGetGlyphInfos)
		&& Bind(handle, "hb_buffer_get_glyph_positions", &library->bufferGetGlyphPositions)
		&& Bind(handle, "hb_shape", &library->shape)
		&& Bind(handle, "hb_font_destroy", &library->fontDestroy)
		&& Bind(handle, "hb_ft_font_create_referenced", &library->ftFontCreateReferenced)
		&& Bind(handle, "hb_ft_font_set_load_flags", &library->ftFontSetLoadFlags)
		&& Bind(handle, "hb_ft_font_changed", &library->ftFontChanged)
		&& Bind(handle, "hb_unicode_funcs_get_default", &library->unicodeFuncsGetDefault)
		&& Bind(handle, "hb_unicode_general_category", &library->unicodeGeneralCategory);
	if (!bound)
		dlclose(handle);
	return bound;
}

}	// namespace


const HarfBuzzLibrary*
HarfBuzzLibrary::Get()
{
	static HarfBuzzLibrary library;
	static const bool loaded = Load(&library);
	return loaded ? &library : nullptr;
}

}	// namespace kserver
