# Builds that anyone can repeat bit for bit from the same commit
# (scripts/release.sh): what the compiler and the linker would write of the
# building machine stays out of what is shipped.
#
# - KVQ_REPRODUCIBLE: the source and build folders are written as "." and
#   "build" wherever the compiler records a path (debug information, whose
#   hash is also the Linux program's build ID, and __FILE__), so that the
#   clone's folder leaves no trace.  Off for working builds, whose debugger
#   finds the sources by those paths.  The copy of JUCE's modules and the
#   Windows build's libpng and libjpeg lie inside the build folder.
# - Windows programs carry no link time: their PE header's time stamp is
#   left 0, and the shipped copy gets SOURCE_DATE_EPOCH when it is stripped
#   (cmake/WindowsPackages.cmake).
# - __DATE__ and __TIME__ (JUCE's compilation date) follow SOURCE_DATE_EPOCH
#   in GCC by themselves.

option(KVQ_REPRODUCIBLE "Record no build-machine paths in what is compiled (release builds)" OFF)

if(KVQ_REPRODUCIBLE)
    # GCC applies the last map that matches: the build folder may lie
    # inside the source folder.
    add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()

if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
endif()
