# What lies beside the program on Windows, and its installer.
set(KVQ_PROGRAM_DIR "${CMAKE_BINARY_DIR}/bin")
