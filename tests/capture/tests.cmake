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
