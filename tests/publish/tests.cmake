# The secret-service test runs its own D-Bus session and keyring daemon.
# The integrations list's screenshots go to the build folder, to be looked at.
target_compile_definitions(${target} PRIVATE QUORVA_TEST_OUTPUT="${CMAKE_BINARY_DIR}/test-output")
# libsecret's headers (GIO's) name struct members "signals", which the test
# programs' precompiled Qt headers have made a keyword: that file goes without them.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/publish/SecretServiceTests.cpp
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
