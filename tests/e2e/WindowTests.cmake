# The file window's end-to-end tests: the real binary on Xvfb, checked with
# xclip and getfattr.
kestrine_test(e2e_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowEndToEndTest.cpp
	DEPS kestrine_test_xvfb LABELS e2e TIMEOUT 180)
add_dependencies(e2e_window_test kestrine)
