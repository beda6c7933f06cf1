# Release packages (`cmake --build build --target package`): a zip for Windows and a tar.gz
# for Linux, each holding the executable, the README, the documents it links to (docs/) and
# the licence. A build that accepts only the demo executable says so in the package's name.
# `cmake --install` puts the tool in bin/ on both platforms; the Windows zip has the README,
# docs/ and the licence at its top, where a user unpacking it looks, and Linux keeps them
# under share/doc.
include(GNUInstallDirs)

if(WIN32)
  set(zorit_doc_dir .)
  set(CPACK_GENERATOR ZIP)
else()
  set(zorit_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ)
endif()
install(TARGETS zorit_import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${zorit_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${zorit_doc_dir})

set(CPACK_PACKAGE_NAME zorit_import)
set(CPACK_PACKAGE_VENDOR "The zorit_import developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The version and the platform are those that `zorit_import --version` prints.
set(CPACK_PACKAGE_FILE_NAME zorit_import-${PROJECT_VERSION}-${ZORIT_PLATFORM_NAME})
if(ZORIT_ACCEPTS_DEMO)
  string(APPEND CPACK_PACKAGE_FILE_NAME -demo-only)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
