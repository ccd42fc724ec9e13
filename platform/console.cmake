add_library(duotext_console STATIC
  ${CMAKE_CURRENT_LIST_DIR}/console_placeholder.cc
)
target_link_libraries(duotext_console PUBLIC duotext_support)
