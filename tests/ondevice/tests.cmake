find_package(LibArchive REQUIRED)
target_link_libraries(${target} PRIVATE LibArchive::LibArchive quorva_llama quorva_whisper)

