# The text recognition tests ask the OpenMP runtime (omp.h needs no compiler
# flag); linking only, so that this program's sources share the test
# programs' precompiled headers (-fopenmp defines _OPENMP).
find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(${target} PRIVATE $<LINK_ONLY:OpenMP::OpenMP_CXX>)

# The reading process of a recording's screens (the application runs itself).
add_executable(quorva_screen_reader_child ${CMAKE_CURRENT_SOURCE_DIR}/generation/child/ScreenReaderChild.cpp)
target_link_libraries(quorva_screen_reader_child PRIVATE quorva_generation)
add_dependencies(${target} quorva_screen_reader_child)
target_compile_definitions(${target} PRIVATE QUORVA_SCREEN_READER_CHILD="$<TARGET_FILE:quorva_screen_reader_child>")
