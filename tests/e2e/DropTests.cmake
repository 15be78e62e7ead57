# Files dropped from another program onto a real window.

# The XDND drag source, for any end-to-end test that drops files.
add_library(e2e_drop_source STATIC ${CMAKE_CURRENT_LIST_DIR}/DropSource.cpp)
target_include_directories(e2e_drop_source PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(e2e_drop_source PUBLIC kserver)

add_executable(e2e_drop_window ${CMAKE_CURRENT_LIST_DIR}/DropWindow.cpp)
target_link_libraries(e2e_drop_window PRIVATE kit_interface kit_storage)

kestrine_test(e2e_drop_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DropEndToEndTest.cpp
	DEPS e2e_drop_source kestrine_test_tools LABELS e2e TIMEOUT 180)
target_compile_definitions(e2e_drop_test PRIVATE
	E2E_DROP_WINDOW="$<TARGET_FILE:e2e_drop_window>")
add_dependencies(e2e_drop_test e2e_drop_window)
