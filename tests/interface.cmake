# Control requests, one-shot conversion, dense wide characters and composition.
icv_add_test(iconvctl_test interface/iconvctl_test.cpp)
icv_add_test(iconvstr_test interface/iconvstr_test.cpp)
icv_add_test(dense_test interface/dense_test.cpp)
icv_add_test(composition_test interface/composition_test.cpp)

# Counts and fails the engine's allocations through wrapped malloc, calloc and free.
icv_add_test(iconvstr_alloc_test interface/iconvstr_alloc_test.cpp)
target_link_options(iconvstr_alloc_test PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc
                    -Wl,--wrap=free)
