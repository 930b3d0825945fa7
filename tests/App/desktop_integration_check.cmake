# Installs the build into a scratch prefix and checks what the desktop needs of it: the entry starts the program
# with the files it is given, names the document type the shared MIME database then knows, and has its icons; the
# help and the user guide that the Help menu opens are installed with it.
# cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P desktop_integration_check.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()
foreach(path bin/velora share/applications/velora.desktop share/mime/packages/velora.xml
             share/icons/hicolor/scalable/apps/velora.svg
             share/icons/hicolor/scalable/mimetypes/application-x-velora-document.svg
             share/velora/resources/velora.html share/velora/resources/userguide.html)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/velora.desktop entry)
foreach(line "Exec=velora %F" "Icon=velora" "MimeType=application/x-velora-document;")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "velora.desktop lacks \"${line}\"")
  endif()
endforeach()

find_program(UPDATE_MIME update-mime-database)
if(UPDATE_MIME)
  execute_process(COMMAND ${UPDATE_MIME} ${PREFIX}/share/mime RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS ${PREFIX}/share/mime/application/x-velora-document.xml)
    message(FATAL_ERROR "the MIME database refused the document type: ${errors}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
