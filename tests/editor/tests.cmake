find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
# The dictation test writes a tiny speech model, as the engine tests do.
target_link_libraries(${target} PRIVATE quorva_llama quorva_whisper)
