# A small Qt window with buttons, a text field, a password field and a list,
# exposed over AT-SPI, driven by the tracker's desktop tests.
add_executable(quorva_input_test_window ${CMAKE_CURRENT_SOURCE_DIR}/capture/window/InputTestWindow.cpp)
target_link_libraries(quorva_input_test_window PRIVATE Qt6::Widgets)
add_dependencies(${target} quorva_input_test_window)
target_compile_definitions(${target} PRIVATE
  QUORVA_INPUT_TEST_WINDOW="$<TARGET_FILE:quorva_input_test_window>")

# A window that floods the accessibility bus with events while it is typed into.
add_executable(quorva_flood_window ${CMAKE_CURRENT_SOURCE_DIR}/capture/window/FloodWindow.cpp)
target_link_libraries(quorva_flood_window PRIVATE Qt6::Widgets)
add_dependencies(${target} quorva_flood_window)
target_compile_definitions(${target} PRIVATE
  QUORVA_FLOOD_WINDOW="$<TARGET_FILE:quorva_flood_window>")

# The recordings of third-party applications are checked as generation words them.
target_link_libraries(${target} PRIVATE quorva_generation)

# Makes an application's answers about its objects' states come late, as a
# busy application's do.
pkg_check_modules(SLOW_STATES_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_library(quorva_slow_states_preload MODULE ${CMAKE_CURRENT_SOURCE_DIR}/capture/window/SlowStatesPreload.c)
target_link_libraries(quorva_slow_states_preload PRIVATE PkgConfig::SLOW_STATES_GIO ${CMAKE_DL_LIBS})
add_dependencies(${target} quorva_slow_states_preload)
target_compile_definitions(${target} PRIVATE
  QUORVA_SLOW_STATES_PRELOAD="$<TARGET_FILE:quorva_slow_states_preload>")

# Recordings of real applications, replayed through the tracker's stop-time passes.
target_compile_definitions(${target} PRIVATE
  QUORVA_CAPTURE_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/capture/evidence")
