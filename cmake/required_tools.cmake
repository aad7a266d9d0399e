# The programs and libraries scripts/install-deps.sh installs for the tests and the benchmarks.
# Without one, a whole group of tests would be left out, or a peer that judges our files would
# be skipped, and the suite would still pass: so each is required, and configure stops on the
# first one missing. TRAXIM_OPTIONAL_TOOLS=ON is for a local build that goes without some: the
# groups that need them are then left out, or skip, and say so.
option(TRAXIM_OPTIONAL_TOOLS
       "Configure without the tools scripts/install-deps.sh installs; the tests that need them skip" OFF)

function(traxim_missing_tool what needed_for)
  if(TRAXIM_OPTIONAL_TOOLS)
    message(STATUS "${what} not found: ${needed_for} are left out or skip")
  else()
    message(FATAL_ERROR "${what} not found, which ${needed_for} need: scripts/install-deps.sh installs it "
                        "(or configure with -DTRAXIM_OPTIONAL_TOOLS=ON to go without)")
  endif()
endfunction()

# traxim_require_program(VARIABLE program FOR text): find_program, and a missing program's verdict.
function(traxim_require_program variable program)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FOR" "")
  find_program(${variable} ${program})
  if(NOT ${variable})
    traxim_missing_tool(${program} "${arg_FOR}")
  endif()
endfunction()

# The command line of dgxconv, and the benchmarks of the codec.
find_package(CLI11 CONFIG QUIET)
if(NOT CLI11_FOUND)
  traxim_missing_tool(CLI11 "dgxconv and its tests")
endif()
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  traxim_missing_tool("Google Benchmark" "the codec's benchmarks")
endif()

traxim_require_program(CLANG_FORMAT clang-format FOR "the layout check of the sources")
traxim_require_program(TMUX_PROGRAM tmux FOR "the end-to-end tests and the package's")
foreach(program pcxtoppm ppmtopcx pngtopnm pnmtopng)
  traxim_require_program(NETPBM_${program} ${program} FOR "the peer tests (netpbm)")
endforeach()
traxim_require_program(IMAGEMAGICK_CONVERT convert FOR "the peer tests (ImageMagick)")
traxim_require_program(IMAGEMAGICK_IMPORT import FOR "the screenshots of xterm (ImageMagick)")
foreach(program xterm Xvfb xdotool)
  traxim_require_program(XTERM_TOOL_${program} ${program} FOR "the sixel tests in xterm")
endforeach()
foreach(program lintian mandoc groff lexgrog man dpkg-deb dpkg-shlibdeps)
  traxim_require_program(PACKAGE_TOOL_${program} ${program} FOR "the package tests")
endforeach()
traxim_require_program(CHAFA_PROGRAM chafa FOR "the viewer benchmark")
foreach(program zsh fish)
  traxim_require_program(COMPLETION_SHELL_${program} ${program} FOR "the tests of the shell completions")
endforeach()

# The tests run Debian's own python, whose Pillow is python3-pil, whatever else is first on PATH.
execute_process(COMMAND /usr/bin/python3 -c "import PIL" RESULT_VARIABLE pillow_status OUTPUT_QUIET ERROR_QUIET)
if(NOT pillow_status EQUAL 0)
  traxim_missing_tool("Pillow (/usr/bin/python3 -c 'import PIL')" "the peer tests (Pillow)")
endif()
