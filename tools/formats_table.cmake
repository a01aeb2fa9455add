# Writes the C++ table of photo formats from data/formats.json, one row per extension, in the
# order of the file. Run at build time:
#   cmake -DFORMATS_JSON=data/formats.json -DFORMATS_HEADER=.../formats/format_table.hpp \
#         -P tools/formats_table.cmake
# A value the table does not know stops the build with the row it is in.
cmake_minimum_required(VERSION 3.25)

function(fail_row index text)
  message(FATAL_ERROR "${FORMATS_JSON}: format ${index}: ${text}")
endfunction()

# The JSON word of a column and the C++ enumerator it stands for.
set(KIND_image "PhotoKind::image")
set(KIND_raw "PhotoKind::raw")
set(ROUTE_file "PhotoRoute::file")
set(ROUTE_rendition "PhotoRoute::rendition")
set(ROUTE_embedded "PhotoRoute::embedded")
set(ROUTE_raw "PhotoRoute::raw")
set(PREVIEW_scan "CameraPreviewPlace::scan")
set(PREVIEW_directoriesThenScan "CameraPreviewPlace::directories_then_scan")
set(PREVIEW_directoriesOnly "CameraPreviewPlace::directories_only")

file(READ "${FORMATS_JSON}" json)
string(JSON format_count LENGTH "${json}" formats)
if(format_count EQUAL 0)
  message(FATAL_ERROR "${FORMATS_JSON}: no formats")
endif()
math(EXPR last_format "${format_count} - 1")

set(rows "")
set(row_count 0)
set(seen "")
foreach(index RANGE ${last_format})
  string(JSON name GET "${json}" formats ${index} name)
  string(JSON kind GET "${json}" formats ${index} kind)
  string(JSON route GET "${json}" formats ${index} route)
  string(JSON preview ERROR_VARIABLE no_preview GET "${json}" formats ${index} cameraPreview)
  if(no_preview)
    set(preview scan)
  endif()
  string(JSON rank ERROR_VARIABLE no_rank GET "${json}" formats ${index} pairRank)
  if(no_rank)
    set(rank kNeverPaired)
  elseif(NOT rank MATCHES "^[0-9]$")
    fail_row(${index} "pairRank \"${rank}\" is not 0-9")
  endif()
  if(NOT DEFINED KIND_${kind})
    fail_row(${index} "unknown kind \"${kind}\"")
  endif()
  if(NOT DEFINED ROUTE_${route})
    fail_row(${index} "unknown route \"${route}\"")
  endif()
  if(NOT DEFINED PREVIEW_${preview})
    fail_row(${index} "unknown cameraPreview \"${preview}\"")
  endif()
  if(name MATCHES "[\"\\\\]")
    fail_row(${index} "the name holds a quote or a backslash")
  endif()

  string(JSON extension_count LENGTH "${json}" formats ${index} extensions)
  if(extension_count EQUAL 0)
    fail_row(${index} "no extensions")
  endif()
  math(EXPR last_extension "${extension_count} - 1")
  foreach(position RANGE ${last_extension})
    string(JSON extension GET "${json}" formats ${index} extensions ${position})
    if(NOT extension MATCHES "^[a-z0-9]+$")
      fail_row(${index} "extension \"${extension}\" is not lower-case letters and digits")
    endif()
    if(extension IN_LIST seen)
      fail_row(${index} "extension \"${extension}\" is listed twice")
    endif()
    list(APPEND seen ${extension})
    string(APPEND rows "    {\"${extension}\", \"${name}\", ${KIND_${kind}}, ${ROUTE_${route}},\n"
                       "     ${PREVIEW_${preview}}, ${rank}},\n")
    math(EXPR row_count "${row_count} + 1")
  endforeach()
endforeach()

file(WRITE "${FORMATS_HEADER}" "// Written by tools/formats_table.cmake from data/formats.json: edit that file.
#pragma once

#include \"formats/photo_format.hpp\"

#include <array>

inline constexpr std::array<PhotoFormat, ${row_count}> kPhotoFormatTable = {{
${rows}}};
")
