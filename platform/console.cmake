# The console of the help viewer: the screen and keyboard of a terminal, or
# plain text when there is none.
add_library(duotext_console STATIC
  ${CMAKE_CURRENT_LIST_DIR}/console.cc
)
target_link_libraries(duotext_console PRIVATE duotext_platform)
