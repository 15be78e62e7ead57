/*
 * Declares the factory for the headless backend; the caller owns the result.
 */
#pragma once

#include <memory>

#include "../DisplayBackend.h"

namespace kserver {

std::unique_ptr<DisplayBackend> CreateHeadlessBackend();

}	// namespace kserver
