# Installs the build tree into PREFIX, checks the library's part of the layout,
# then builds the README's C++ example against the prefix with find_package
# and with pkg-config, and runs both and the README's Python example from the
# prefix alone. Each must give what torvane-batch gives.
#   cmake -DBUILD= -DPREFIX= -DWORK= -DSOURCE= -DBATCH= -DPYTHON= -DCXX= -DVERSION= [-DPRELOAD=] -P CheckLibraryInstall.cmake
file(REMOVE_RECURSE ${PREFIX} ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

include(GNUInstallDirs)
set(lib ${PREFIX}/${CMAKE_INSTALL_LIBDIR})
set(python_dir ${PREFIX}/lib/python3/dist-packages)
foreach(path include/torvane/torvane.h include/torvane/Error.h ${CMAKE_INSTALL_LIBDIR}/cmake/torvane/torvaneConfig.cmake
    ${CMAKE_INSTALL_LIBDIR}/cmake/torvane/torvaneConfigVersion.cmake ${CMAKE_INSTALL_LIBDIR}/cmake/torvane/torvaneTargets.cmake
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig/torvane.pc lib/python3/dist-packages/torvane/__init__.py
    bin/torvane-plot-series share/icons/hicolor/scalable/apps/torvane.svg share/doc/torvane/LICENSE)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "${path} is not installed")
  endif()
endforeach()
file(GLOB module ${python_dir}/torvane/_torvane*.so)
file(GLOB shared ${lib}/libtorvane.so*)
if(NOT module OR NOT shared)
  message(FATAL_ERROR "the Python module (${module}) or libtorvane.so (${shared}) is not installed")
endif()
# Only the facade's two headers: the public header must stand on them alone.
file(GLOB_RECURSE headers RELATIVE ${PREFIX}/include ${PREFIX}/include/*)
if(NOT headers STREQUAL "torvane/Error.h;torvane/torvane.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()

set(env ${CMAKE_COMMAND} -E env)
if(PRELOAD)
  list(APPEND env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
endif()
configure_file(${SOURCE}/examples/cube.ply ${WORK}/cube.ply COPYONLY)

# What torvane-batch gives for the example's operations.
execute_process(COMMAND ${BATCH} ${WORK}/cube.ply -q --noise-gauss 0.3 --median 20 -o ${WORK}/batch.ply --metrics=json
  OUTPUT_VARIABLE expected RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "torvane-batch failed: ${rc}")
endif()

function(run_example what program)
  execute_process(COMMAND ${env} ${program} ${WORK}/cube.ply ${WORK}/${what}.ply
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "the example built with ${what} gave ${rc}: ${out}${err}\nnot ${expected}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${what}.ply ${WORK}/batch.ply RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the example built with ${what} saved another file than torvane-batch")
  endif()
endfunction()

# find_package(torvane) from the prefix.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/examples/library-cpp -B ${WORK}/cpp -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the example failed: ${out}${err}")
endif()
# One version: the package's, the programs' and the Python module's.
string(FIND "${out}" "Using torvane ${VERSION}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed package is not version ${VERSION}: ${out}")
endif()
foreach(program ${BATCH} ${PREFIX}/bin/torvane-batch ${PREFIX}/bin/torvane)
  if(EXISTS ${program})
    get_filename_component(name ${program} NAME)
    execute_process(COMMAND ${env} ${program} --version OUTPUT_VARIABLE said)
    if(NOT said STREQUAL "${name} ${VERSION}\n")
      message(FATAL_ERROR "${program} --version says ${said}")
    endif()
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cpp RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the example failed: ${out}${err}")
endif()
run_example(find_package ${WORK}/cpp/smooth)

# pkg-config's flags alone.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${lib}/pkgconfig ${PKG_CONFIG} --cflags --libs torvane
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not find torvane.pc")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CXX} -std=c++17 ${SOURCE}/examples/library-cpp/main.cpp ${flags} -Wl,-rpath,${lib}
    -o ${WORK}/smooth-pc
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the example with pkg-config's flags failed: ${err}")
endif()
run_example(pkg-config ${WORK}/smooth-pc)

# The Python example with the prefix's package alone on the path.
execute_process(COMMAND ${env} PYTHONPATH=${python_dir} MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1
    ${PYTHON} -c "import torvane, sys; sys.stdout.write(torvane.__version__ + ' ' + torvane.__file__)"
  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE where RESULT_VARIABLE rc ERROR_VARIABLE err)
string(FIND "${where}" "${VERSION} ${python_dir}/torvane/" at)
if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
  message(FATAL_ERROR "torvane ${VERSION} is not imported from the prefix: ${where}${err}")
endif()
execute_process(COMMAND ${env} PYTHONPATH=${python_dir} MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1
    ${PYTHON} ${SOURCE}/examples/library-python/convergence.py
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Python example failed: ${err}")
endif()
file(READ ${WORK}/convergence.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the Python example wrote no PNG")
endif()
