# The text recognition tests ask the OpenMP runtime (omp.h needs no compiler
# flag); linking only, so that this program's sources share the test
# programs' precompiled headers (-fopenmp defines _OPENMP).
find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(${target} PRIVATE $<LINK_ONLY:OpenMP::OpenMP_CXX>)
