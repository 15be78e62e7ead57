# Helpers shared by every folder.

# kestrine_library(NAME SOURCES... [DEPS libs...] [PRIVATE_DEPS libs...]
#                  [PUBLIC_INCLUDE dir])
# A static library whose folder (or PUBLIC_INCLUDE, with the folder then
# private) is on its users' include path, so that kit headers are included
# the Be way: #include <Message.h>. DEPS are seen by the library's users,
# PRIVATE_DEPS only linked for them. Headers in the folder's private/ are
# the library's own: on no user's include path, except through
# NAME_test_internals, which only tests and benchmarks link. Position
# independent, with initial-exec thread-locals: the windowing code is
# linked into a loadable module.
function(kestrine_library name)
	cmake_parse_arguments(ARG "" "PUBLIC_INCLUDE" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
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
	if(ARG_PUBLIC_INCLUDE)
		target_include_directories(${name} PUBLIC ${ARG_PUBLIC_INCLUDE}
			PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
		set(internal_dir ${CMAKE_CURRENT_SOURCE_DIR})
	else()
		target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
		set(internal_dir ${CMAKE_CURRENT_SOURCE_DIR}/private)
	endif()
	if(IS_DIRECTORY ${internal_dir} AND NOT internal_dir STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}")
		target_include_directories(${name} PRIVATE ${internal_dir})
	endif()
	if(IS_DIRECTORY ${internal_dir} AND NOT TARGET ${name}_test_internals)
		add_library(${name}_test_internals INTERFACE)
		target_include_directories(${name}_test_internals INTERFACE ${internal_dir})
		target_link_libraries(${name}_test_internals INTERFACE ${name})
	endif()
	if(ARG_DEPS)
		target_link_libraries(${name} PUBLIC ${ARG_DEPS})
	endif()
	if(ARG_PRIVATE_DEPS)
		target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
	endif()
endfunction()

# The code under test keeps the build's optimisation (its libraries are
# built apart); the tests' own code is glue, and at -O1 with line tables
# only it compiles in about 60% of the time, which is most of a clean build.
set(KESTRINE_TEST_COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O1;-g1>")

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
	target_compile_options(${name} PRIVATE ${KESTRINE_TEST_COMPILE_OPTIONS})
	target_precompile_headers(${name} REUSE_FROM kestrine_test_pch)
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
