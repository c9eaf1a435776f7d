# Engine, codec and module entry-point suites, on the static engine.
icv_add_test(codec_test engine/codec_test.cpp)
icv_add_test(conversion_test engine/conversion_test.cpp)
icv_add_test(lifecycle_test engine/lifecycle_test.cpp)
icv_add_test(hex_escape_test engine/hex_escape_test.cpp)
icv_add_test(held_escape_test engine/held_escape_test.cpp)
icv_add_test(non_identical_test engine/non_identical_test.cpp)
icv_add_test(staging_reset_test engine/staging_reset_test.cpp)
icv_add_test(fast_path_test engine/fast_path_test.cpp)
target_compile_definitions(fast_path_test PRIVATE PLUGIN="$<TARGET_FILE:cjkv_translit>")
add_dependencies(fast_path_test cjkv_translit)
target_include_directories(fast_path_test PRIVATE ${PROJECT_SOURCE_DIR}/modules)
# In a process of its own, where nothing has asked for a lower kernel.
icv_add_test(kernel_dispatch_test engine/kernel_dispatch_test.cpp)
target_include_directories(kernel_dispatch_test PRIVATE ${PROJECT_SOURCE_DIR}/modules)
icv_add_test(kernel_use_test engine/kernel_use_test.cpp)
target_include_directories(kernel_use_test PRIVATE ${PROJECT_SOURCE_DIR}/modules)
# With counting stand-ins for the module's compiled pair loops.
icv_add_test(pair_dispatch_test engine/pair_dispatch_test.cpp)
target_include_directories(pair_dispatch_test PRIVATE ${PROJECT_SOURCE_DIR}/modules)
# The kit's single-byte codec made from a table.
icv_add_test(single_byte_test engine/single_byte_test.cpp)
target_include_directories(single_byte_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine)
