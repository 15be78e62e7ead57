# Helpers shared by every folder.

# kestrine_library(NAME SOURCES... [DEPS libs...])
# A static library whose folder is on its users' include path, so that kit
# headers are included the Be way: #include <Message.h>. Position
# independent, with initial-exec thread-locals: the windowing code is
# linked into a loadable module.
function(kestrine_library name)
	cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
	if(NOT ARG_SOURCES)
		# A layer whose sources are still to come: headers only.
		add_library(${name} INTERFACE)
		target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
		target_link_libraries(${name} INTERFACE ${ARG_DEPS})
		return()
	endif()
	add_library(${name} STATIC ${ARG_SOURCES})
	set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
	# Thread-locals in the module stay in the static TLS block, as in an
	# executable: no __tls_get_addr per access, and no per-thread blocks
	# allocated behind the leak checker's back.
	target_compile_options(${name} PRIVATE -ftls-model=initial-exec)
	target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
	if(ARG_DEPS)
		target_link_libraries(${name} PUBLIC ${ARG_DEPS})
	endif()
endfunction()

# kestrine_test(NAME SOURCES... DEPS libs... [LABELS labels...] [TIMEOUT s])
# One GoogleTest executable registered as one ctest test.
# Labels: unit, integration, e2e (needs Xvfb), wayland (needs sway with
# XWayland), tsan (also run under ThreadSanitizer).
function(kestrine_test name)
	cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
	add_executable(${name} ${ARG_SOURCES})
	target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main
		GTest::gmock Threads::Threads)
	target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
	add_test(NAME ${name} COMMAND ${name})
	if(NOT ARG_TIMEOUT)
		set(ARG_TIMEOUT 120)
	endif()
	set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
		LABELS "${ARG_LABELS}"
		ENVIRONMENT "KESTRINE_SOURCE_DIR=${PROJECT_SOURCE_DIR};KESTRINE_BUILD_DIR=${PROJECT_BINARY_DIR}")
	if("tsan" IN_LIST ARG_LABELS)
		set_property(GLOBAL APPEND PROPERTY KESTRINE_TSAN_TESTS ${name})
	endif()
endfunction()
