#pragma once

#include <memory>

#include "../DisplayBackend.h"

namespace kserver {

std::unique_ptr<DisplayBackend> CreateX11Backend();

}	// namespace kserver
