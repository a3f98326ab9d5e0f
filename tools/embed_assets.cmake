get_filename_component(include_dir "${CMAKE_CURRENT_LIST_DIR}/../shell/include" ABSOLUTE)
set(TRELLIS_EMBED_INCLUDE_DIR "${include_dir}" CACHE INTERNAL "The headers that generated tables include")

# trellis_embed_assets(<target> <folder> <namespace::function> [QUALITY <0-11>] [DEPENDS <file>...])
#
# Makes the static library <target> holding every file under <folder> as an embedded asset
# table. `#include "<target>.hpp"` declares `trellis::AssetSet <namespace::function>()`.
# A change under <folder> (an edited, added or removed file) remakes the table; output that
# comes out unchanged is not rewritten, so nothing else rebuilds. QUALITY is the Brotli quality
# (default 11). DEPENDS names further inputs, for a folder that is itself made by the build.
function(trellis_embed_assets target folder function)
  cmake_parse_arguments(PARSE_ARGV 3 EMBED "" "QUALITY" "DEPENDS")
  if(NOT DEFINED EMBED_QUALITY)
    set(EMBED_QUALITY 11)
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  # Folders too: their times change when an entry is added or removed.
  file(GLOB_RECURSE entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${folder}/*")
  if(EXISTS "${folder}")
    list(APPEND entries "${folder}")
  endif()
  set(stem "${CMAKE_CURRENT_BINARY_DIR}/${target}/${target}")
  add_custom_command(
    OUTPUT "${stem}.cpp" "${stem}.hpp"
    COMMAND trellis-embed-assets --quality ${EMBED_QUALITY} "${folder}" "${function}" "${stem}"
    DEPENDS trellis-embed-assets ${entries} ${EMBED_DEPENDS}
    COMMENT "Embedding the assets of ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${stem}.cpp" "${stem}.hpp")
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/${target}"
                                               "${TRELLIS_EMBED_INCLUDE_DIR}")
endfunction()

