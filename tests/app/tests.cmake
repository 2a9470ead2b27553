# The desktop check: the real executable under a private X server (:44).
# Skipped (77) when no X server can start or the executable is not built.
add_test(NAME quorva_desktop_check
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/desktop/check_desktop.sh $<TARGET_FILE:quorva>)
set_tests_properties(quorva_desktop_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 RUN_SERIAL TRUE)

# The real guide pipeline runs in the generation tests, over recording
# folders made with the generation tests' builder.
target_link_libraries(${target} PRIVATE quorva_generation)
