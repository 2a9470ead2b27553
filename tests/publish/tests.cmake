# The secret-service test runs its own D-Bus session and keyring daemon.
# The integrations list's screenshots go to the build folder, to be looked at.
target_compile_definitions(${target} PRIVATE QUORVA_TEST_OUTPUT="${CMAKE_BINARY_DIR}/test-output")
