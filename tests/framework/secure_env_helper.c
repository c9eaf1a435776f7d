/* Prints whether it runs in secure-execution mode and the module directory
   the framework would use. */
#include <stdio.h>
#include <sys/auxv.h>

#include "icv/framework.h"

int main(void) {
    printf("secure=%d dir=%s\n", getauxval(AT_SECURE) != 0, icv_default_module_dir());
    return 0;
}
