# A small Qt text window that receives the pasted pieces in the desktop
# test and writes down what it got.
add_executable(quorva_paste_receiver ${CMAKE_CURRENT_SOURCE_DIR}/export/receiver/PasteReceiver.cpp)
target_link_libraries(quorva_paste_receiver PRIVATE Qt6::Widgets)
add_dependencies(${target} quorva_paste_receiver)
target_compile_definitions(${target} PRIVATE
  QUORVA_PASTE_RECEIVER="$<TARGET_FILE:quorva_paste_receiver>")
# The desktop test presses the paste shortcut through the capture layer's hot keys.
target_link_libraries(${target} PRIVATE quorva_capture)
# The panel's screenshots go to the build folder, to be looked at.
target_compile_definitions(${target} PRIVATE QUORVA_TEST_OUTPUT="${CMAKE_BINARY_DIR}/test-output")

# The export tests decode what they wrote: GIFs with giflib, archives with
# libarchive; videos are read back with ffprobe and ffmpeg's libraries.
target_link_libraries(${target} PRIVATE quorva_generation)

# The export sheet on the test display, driven with xdotool: its own program,
# since it needs a widget application on a real X display.
add_executable(quorva_export_desktop_tests ${CMAKE_CURRENT_SOURCE_DIR}/export/desktop/ExportSheetDesktopTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/export/desktop/ExportFromAppDesktopTest.cpp)
target_link_libraries(quorva_export_desktop_tests PRIVATE quorva_app quorva_export quorva_generation quorva_test_support
                      GTest::gtest GTest::gtest_main)
target_compile_definitions(quorva_export_desktop_tests PRIVATE
  QUORVA_TEST_OUTPUT="${CMAKE_CURRENT_BINARY_DIR}")
set_target_properties(quorva_export_desktop_tests PROPERTIES CROSSCOMPILING_EMULATOR ${QUORVA_ON_TEST_DESKTOP})
target_compile_options(quorva_export_desktop_tests PRIVATE -O0)
quorva_test_precompiled_headers(quorva_export_desktop_tests)
quorva_batch_tests(quorva_export_desktop_tests)
gtest_discover_tests(quorva_export_desktop_tests
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/export
  PROPERTIES ${QUORVA_DESKTOP_TEST_XCB}
  DISCOVERY_TIMEOUT 60)

# The copy for Markdown is rendered with the CommonMark reference renderer (libcmark).
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
target_link_libraries(${target} PRIVATE PkgConfig::CMARK)

# Exports a guide in turn as pictures, PDF and HTML until it is killed (the
# kills test of the export writers).
add_executable(quorva_export_loop ${CMAKE_CURRENT_SOURCE_DIR}/export/child/ExportLoop.cpp)
target_link_libraries(quorva_export_loop PRIVATE quorva_export)
add_dependencies(${target} quorva_export_loop)
target_compile_definitions(${target} PRIVATE QUORVA_EXPORT_LOOP="$<TARGET_FILE:quorva_export_loop>")

# Exports or saves a guide once and tells what came of it (the full-disk test
# runs it on a small full file system).
add_executable(quorva_export_once ${CMAKE_CURRENT_SOURCE_DIR}/export/child/ExportOnce.cpp)
target_link_libraries(quorva_export_once PRIVATE quorva_export)
add_dependencies(${target} quorva_export_once)
target_compile_definitions(${target} PRIVATE QUORVA_EXPORT_ONCE="$<TARGET_FILE:quorva_export_once>")
