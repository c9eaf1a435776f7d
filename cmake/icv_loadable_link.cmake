# icv_loadable_link(<target>)
#
# How every shared object that a program loads at run time is linked: all
# symbols bound at load and read-only afterwards, and no runtime library it
# does not use. The modules need none of the C++ runtime, and libgcc's few
# helpers (a population count on the baseline) are linked in, so loading one
# maps no libstdc++, libm or libgcc_s and resolves none of their symbols.
# Without the sanitizers an undefined symbol fails the link; with them, their
# runtimes come from the loading executable.
function(icv_loadable_link target)
  target_link_options(${target} PRIVATE -Wl,-z,now -Wl,-z,relro -Wl,--as-needed -static-libgcc)
  if(NOT ICV_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
