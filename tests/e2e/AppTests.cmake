# The application shell's end-to-end tests: the real binary on Xvfb.
kestrine_test(e2e_app_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppEndToEndTest.cpp
	DEPS kestrine_test_xvfb LABELS e2e TIMEOUT 240)
target_include_directories(e2e_app_test PRIVATE ${PROJECT_BINARY_DIR}/src/app/generated)
add_dependencies(e2e_app_test kestrine)
