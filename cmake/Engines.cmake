# The on-device model engines: llama.cpp (with its ggml) and whisper.cpp built
# against that same ggml. Their sources are fetched by scripts/fetch-engines
# into third_party/engines/; the build itself never touches the network.
#
# Defines the targets `quorva_llama` (llama + ggml) and `quorva_whisper`
# (whisper + the same ggml), both static.
set(QUORVA_ENGINES_DIR "${PROJECT_SOURCE_DIR}/third_party/engines" CACHE PATH
    "Where scripts/fetch-engines put the engine sources")

if(NOT EXISTS "${QUORVA_ENGINES_DIR}/llama.cpp/CMakeLists.txt"
   OR NOT EXISTS "${QUORVA_ENGINES_DIR}/whisper.cpp/src/whisper.cpp")
  message(FATAL_ERROR
    "The model engine sources are missing from ${QUORVA_ENGINES_DIR}. "
    "Run scripts/fetch-engines (scripts/setup does) and configure again.")
endif()

if(NOT TARGET quorva_llama)
  add_subdirectory("${PROJECT_SOURCE_DIR}/cmake/engines" "${CMAKE_BINARY_DIR}/engines" EXCLUDE_FROM_ALL)
endif()
