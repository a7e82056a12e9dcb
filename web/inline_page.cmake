# SPDX-License-Identifier: MIT
# Makes one self-contained page: the tags in PAGE that load page.css, the
# module and page.js are replaced by their contents, so that the page needs no
# other file and makes no request. Run as:
#   cmake -DPAGE=page.html -DSTYLE=page.css -DSCRIPT=page.js -DMODULE=tevrin_module.js -DOUTPUT=tevrin.html -P inline_page.cmake

foreach(input PAGE STYLE SCRIPT MODULE OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "inline_page.cmake needs -D${input}=...")
  endif()
endforeach()

file(READ ${PAGE} page)
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)
file(READ ${MODULE} module)

# Inside <script> and <style> the text ends at the first "</": none may come early.
foreach(part style script module)
  string(FIND "${${part}}" "</" early_end)
  if(NOT early_end EQUAL -1)
    message(FATAL_ERROR "the ${part} text holds \"</\" at ${early_end}, which would end its element early")
  endif()
endforeach()

function(replace_tag tag content)
  string(FIND "${page}" "${tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${tag}")
  endif()
  string(REPLACE "${tag}" "${content}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

replace_tag("<link rel=\"stylesheet\" href=\"page.css\">" "<style>\n${style}</style>")
replace_tag("<script src=\"tevrin_module.js\"></script>" "<script>\n${module}</script>")
replace_tag("<script src=\"page.js\"></script>" "<script>\n${script}</script>")

file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} size)
message(STATUS "${OUTPUT}: ${size} bytes")
