# The desktop tests drive the setup window, the settings screen and the
# shortcut sheet over the application state (its test fakes) on the test
# display; screenshots go to the build folder.
target_link_libraries(${target} PRIVATE quorva_app)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/setup-screenshots)
target_compile_definitions(${target} PRIVATE QUORVA_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/setup-screenshots")
