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
