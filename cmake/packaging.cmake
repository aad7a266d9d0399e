# Installation (`make install`: programs, man pages, samples under CMAKE_INSTALL_PREFIX) and
# the Debian package of the same files (`make deb`, CPack's DEB generator).
include(GNUInstallDirs)

# Folders the install makes are 0755; CMake asks mkdir for that mode, so a strict umask still
# narrows it: the package's folders are set again before packing (package_folder_modes.cmake)
# and `make install` runs under umask 022.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# sympak finds dosshell beside itself, so the two always go to the same folder.
set(traxim_programs traxim sympak dosshell dgxconv)
foreach(program IN LISTS traxim_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND traxim_installed_programs ${program})
  endif()
endforeach()
# What dgxconv runs for `show`, found from dgxconv's folder (src/dgxconv/show_program.h).
if(TARGET dgxconv-show)
  install(TARGETS dgxconv-show RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/traxim)
endif()

# Man pages are installed compressed, as man-db reads them and Debian requires them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_build_dir ${PROJECT_BINARY_DIR}/man)
foreach(program IN LISTS traxim_installed_programs)
  set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
  set(compressed ${man_build_dir}/${program}.1.gz)
  # -n keeps the source's name and time out of the file, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_build_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${man_build_dir}/${program}.1
    COMMAND ${GZIP_PROGRAM} -9nf ${man_build_dir}/${program}.1
    DEPENDS ${page}
    COMMENT "Compressing the man page ${program}(1)"
    VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completions where bash-completion, zsh and fish look for those of installed programs:
# dgxconv's as the build made them from its command line, traxim's and sympak's as written.
if(TARGET dgxconv_completions)
  set(completion_folders
    bash "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" "" ""
    zsh "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" "_" ""
    fish "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d" "" ".fish")
  while(completion_folders)
    list(POP_FRONT completion_folders shell destination prefix suffix)
    install(FILES
        ${DGXCONV_COMPLETIONS_DIR}/${shell}/${prefix}dgxconv${suffix}
        completions/${shell}/${prefix}traxim${suffix}
        completions/${shell}/${prefix}sympak${suffix}
      DESTINATION ${destination})
  endwhile()
endif()

# The samples that `make run` opens, where Debian keeps a package's example files.
install(FILES
    samples/FULLPAGE.DGX samples/FULLPAGE.PCX
    samples/LETTERS.DGX samples/LETTERS.PCX
    samples/PLAN.DGX samples/PLAN.PCX
    samples/SMALL.DGX samples/SMALL.PCX
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Debian asks every package for a copyright file and a changelog in its doc folder.
set(TRAXIM_PACKAGE_MAINTAINER "TRAXIM developers <traxim@packages.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
# Day precision keeps the changelog the same all day; SOURCE_DATE_EPOCH, when set, fixes it.
string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TRAXIM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter between DIAGRIX drawings and PCX images")
set(CPACK_PACKAGE_DESCRIPTION
    "TRAXIM converts DIAGRIX drawings (.DGX, pages of 8x8 monochrome cells) to PCX
images and PCX images to drawings, full-screen and driven by the keyboard, with
wild-card file browsing, drive and directory change and a scrolling viewer.
SYMPAK builds DIAGRIX symbol libraries from symbol files through the small
command interpreter dosshell. dgxconv converts drawings to PCX and PNG and
those images to drawings in batches, with TRAXIM's exact output, tells what
files are and shows them in the terminal, for scripts and archives.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_folder_modes.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRAXIM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps over the binaries, so it follows what they link as that
# changes (the viewer's chafa, a PNG library) with the versions the build machine had.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Files the programs read from the system at run time: the package that owns each is
# recommended (the viewer draws its hint texts in a console font, and shows them as terminal
# text without it).
set(runtime_data_files ${TRAXIM_CONSOLE_FONT})
foreach(file IN LISTS runtime_data_files)
  execute_process(COMMAND dpkg-query --search ${file}
    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
    list(APPEND recommended_packages ${CMAKE_MATCH_1})
  else()
    message(WARNING "No Debian package owns ${file}: the package will not recommend one")
  endif()
endforeach()
if(recommended_packages)
  list(REMOVE_DUPLICATES recommended_packages)
  list(JOIN recommended_packages ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
endif()

include(CPack)
