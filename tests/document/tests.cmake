find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
# guide.md is rendered with the CommonMark reference renderer (libcmark).
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
target_link_libraries(${target} PRIVATE PkgConfig::CMARK)

# Exports a guide as Markdown until it is killed (the kills test of the Markdown export).
add_executable(quorva_markdown_export_loop ${CMAKE_CURRENT_SOURCE_DIR}/document/child/MarkdownExportLoop.cpp)
target_link_libraries(quorva_markdown_export_loop PRIVATE quorva_document)
add_dependencies(${target} quorva_markdown_export_loop)
target_compile_definitions(${target} PRIVATE
  QUORVA_MARKDOWN_EXPORT_LOOP="$<TARGET_FILE:quorva_markdown_export_loop>")
