find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
