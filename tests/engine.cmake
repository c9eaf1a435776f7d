# Engine, codec and module entry-point suites, on the static engine.
icv_add_test(codec_test engine/codec_test.cpp)
icv_add_test(conversion_test engine/conversion_test.cpp)
icv_add_test(lifecycle_test engine/lifecycle_test.cpp)
icv_add_test(hex_escape_test engine/hex_escape_test.cpp)
icv_add_test(non_identical_test engine/non_identical_test.cpp)
icv_add_test(staging_reset_test engine/staging_reset_test.cpp)
