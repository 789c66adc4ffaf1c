# Warning flags for our own targets (third-party headers come in as SYSTEM and stay quiet).
function(game_warnings target)
  # -Wshadow=local is GCC's; clang (the fuzz preset) does not know it and -Werror would stop the build.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor)
  if(GAME_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
