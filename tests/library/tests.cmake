# The desktop test drives the library window over the real application state.
target_link_libraries(${target} PRIVATE quorva_app)

# It runs on the X display (xcb), apart from the other library tests, which
# draw offscreen.
add_test(NAME quorva_library_desktop
         COMMAND ${target} --gtest_filter=LibraryDesktop.*)
set_tests_properties(quorva_library_desktop PROPERTIES ${QUORVA_DESKTOP_TEST_XCB} TIMEOUT 600)
